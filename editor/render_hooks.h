#pragma once
// Gives the portable editor core the two measurements only GDI+ and the emoji renderer can make:
// the size of a text (the text tool's measurement) and the pixel size of a rendered emoji. The
// program calls it once at start, after GDI+ is up. Windows only.
#include "editor/editor_state.h"

void InstallEditorRenderHooks(EditorHooks& hooks);
