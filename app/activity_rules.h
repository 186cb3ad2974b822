#pragma once
// What can be running in the program at one time, and what a request does while each of them
// runs. Every entry point (hotkeys, tray commands, the overlay's toolbar, a pin's edit, the quit
// messages) asks this one table instead of another module's flags.
//
//   WM_HOTKEY 1001 / WM_COMMAND 1 / tray "Capture"   Request::kCapture
//   WM_HOTKEY 1002 / tray "Record GIF"               Request::kGifToggle
//   WM_HOTKEY 1003 / tray "Pin clipboard"            Request::kPinClipboard
//   overlay Space / pin button                       Request::kPinFromOverlay
//   pin menu Edit, double click, Enter, F2           Request::kPinEdit
//   toolbar 410 / 411                                Request::kOverlayLongCapture / kOverlayGif
//   tray "Check for updates" / start-up check        Request::kUpdateCheckManual / kUpdateCheckAuto
//   tray Exit / WM_ENDSESSION / installer's WM_QUIT  Request::kTrayExit / kEndSession / kInstallerStop
#include <cstdint>

enum class Activity : uint8_t {
  kCaptureOverlay,    // the overlay over a frozen screen
  kLongImageOverlay,  // the overlay on a finished long page
  kPinEditOverlay,    // the overlay re-editing a pin
  kTextBox,           // the inline text box of an overlay
  kRegionPick,        // the full-screen region pick
  kLongCapture,       // the long-page capture's grab loop
  kGifRecording,      // the GIF recorder from its pick until the saving starts
  kGifSaving,         // the GIF recorder encoding and writing its file
  kUpdateCheck,       // the update check's thread, while it checks and downloads
  kUpdatePrompt,      // an update message box is open
  kPinSave,           // a pin's save dialog is open
  kCount
};

enum class Request : uint8_t {
  kCapture,
  kGifToggle,
  kPinClipboard,
  kPinFromOverlay,
  kPinEdit,
  kOverlayLongCapture,
  kOverlayGif,
  kUpdateCheckManual,
  kUpdateCheckAuto,
  kTrayExit,
  kEndSession,
  kInstallerStop,
  kCount
};

enum class Outcome : uint8_t {
  kStart,            // carry the request out; the running activity goes on
  kEndRunningFirst,  // end the running activity so that it loses nothing, then carry the request out
  kStopRunning,      // the request ends the running activity and does nothing else
  kBringForward,     // the running overlay comes to the front instead
  kIgnore,           // nothing happens
};

// One bit per running activity.
using ActivitySet = uint32_t;
constexpr ActivitySet ActivityBit(Activity a) { return ActivitySet{1} << static_cast<unsigned>(a); }

// The table's cell: what `request` does while `running` runs (and nothing else does).
Outcome OutcomeWhile(Request request, Activity running);
// With several activities running, the strongest of their cells wins: ignore, then bring
// forward, then stop, then end first, then start. Nothing running starts the request.
Outcome DecideRequest(Request request, ActivitySet running);

const char* ActivityName(Activity a);
const char* RequestName(Request r);
const char* OutcomeName(Outcome o);
