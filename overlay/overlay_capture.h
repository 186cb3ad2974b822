#pragma once
#include <windows.h>

#include <optional>
#include <vector>

#include "app/shared_types.h"

// Freezes the virtual screen and opens the overlay over it; only brings an open overlay to
// the front.
void StartCapture();

// Opens the overlay on a given image (a long page, or a pin being re-edited). Takes
// ownership of the bitmap and deletes it. Nothing happens while an overlay is open. `seams`:
// rows of a long image where page rows are missing; the overlay marks them while it shows
// the image (the image itself is not changed).
void OpenImageOverlay(HBITMAP bitmap, int width, int height, bool keep_alpha, std::optional<Rect> placement,
                      std::optional<Point> position, std::optional<Rect> prior_selection,
                      const std::vector<int>& seams = {});

// What the window does when it is destroyed.
void OnOverlayDestroyed();

// After the overlay closed its images are kept, so that a capture soon after starts without
// allocating, and released once no overlay has opened for this long or as soon as the system
// reports low memory. A timer polls while they are kept.
constexpr unsigned kOverlayImageKeepMs = 30000;
constexpr unsigned kOverlayImagePollMs = 1000;
// One poll: releases the kept images when the overlay is closed and either `now_ms` is the keep
// time past the close or `low_memory` is set.
void PollOverlayImageRelease(double now_ms, bool low_memory);
// Releases the overlay's images at once (the screen image and its picture, the back buffer, the
// edit image and its picture, the navigator thumbnail).
void ReleaseOverlayImages();
