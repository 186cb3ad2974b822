#pragma once
#include <windows.h>

// The whole life of the program: start-up, the message loop, shutdown. Returns the
// exit code, always 0.
int RunQuillet(HINSTANCE instance);
