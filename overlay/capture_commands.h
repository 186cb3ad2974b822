#pragma once
#include <windows.h>

enum class FinishMode : int { kCopy = 1, kSave = 2, kPin = 4 };

enum OverlayCommandId : int {
  kCmdUndo = 100,
  kCmdRedo = 101,
  kCmdSave = 102,
  kCmdClose = 103,
  kCmdCopy = 104,
  kCmdPin = 105,
  kCmdScrollCapture = 410,
  kCmdGifRecording = 411,
};

// A toolbar or drop-down click on the overlay.
void DispatchOverlayCommand(HWND overlay, int id);

// Closes the overlay and captures the framed region as a long page while the user scrolls
// it; the long image opens in a new overlay, or a fresh capture starts when nothing came.
void StartScrollCaptureOfSelection(HWND overlay);
// Records the framed region as a GIF (toolbar id 411).
void StartGifRecordingOfSelection(HWND overlay);

// Ends the capture with the framed region: copy it, save it as PNG, or pin it. A cancelled
// save dialog or a failed render leaves the overlay open and unchanged.
void FinishCapture(HWND overlay, FinishMode mode);
