#pragma once
// The capture's screen copy on a thread of its own, so that the GUI thread readies the overlay
// window meanwhile: the window belongs to the GUI thread, the copy (a bit-block transfer from
// the screen into a DIB section) needs none. Under Wine a copy there is also quicker than one
// on the program's first thread.
#include <windows.h>

#include "app/shared_types.h"
#include "overlay/dib_image.h"

// Starts copying `screen` into `target` (of the screen's size) and forcing its alpha to 255.
// `target` must not be used until FinishScreenCopy returns. Without the thread (it could not
// start) the copy is made here and now.
void BeginScreenCopy(const Rect& screen, const DibImage& target);

// Waits for the copy BeginScreenCopy started. Returns how long the copy itself took (ms).
double FinishScreenCopy();
