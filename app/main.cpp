#include <windows.h>

#include "app/startup.h"

// Quillet takes no arguments and ignores the show-window value.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { return RunQuillet(instance); }
