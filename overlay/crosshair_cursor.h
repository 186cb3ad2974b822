#pragma once
#include <windows.h>

// The process's one crosshair cursor, made on first need and kept; the system's cross
// cursor when it cannot be made.
HCURSOR CrosshairCursor();
