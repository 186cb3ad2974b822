#pragma once
// GIF recording of a screen region: the pick (from F2 or the tray), the recording pill, ten
// grabs a second with the mouse cursor, and the save into the save folder. Everything runs
// on the GUI thread inside the call, which pumps the thread's messages itself.
#include "app/shared_types.h"

// F2 and the tray command: stops a running recording, else picks a region and records it.
void ToggleGifRecording();
// Picks a region and records it; returns when the recording has been saved or given up.
void RecordGifWithPick();
// The overlay's GIF command, with the framed region in screen coordinates: false at once while
// busy or for a region of 7 pixels or less either way, else whether a GIF file was written.
bool RecordGifRegion(const Rect& region);
void StopGifRecording();
// The session ends (WM_ENDSESSION): the process goes as soon as the message is answered, so a
// recording that has frames is written now, from inside its own pump. A file already being
// written when the session ends is only logged.
void SaveGifRecordingNow();
bool IsGifRecorderBusy();
