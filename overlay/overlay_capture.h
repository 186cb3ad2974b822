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
