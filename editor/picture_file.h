#pragma once
// Pictures the user inserts from an image file. Windows only.
#include "editor/annotation_types.h"
#include "editor/editor_state.h"

// Loads the file (any format GDI+ reads) as 32-bit pixels with straight alpha; empty when it
// does not load or has no pixels.
PictureBitmap LoadPictureFile(const wchar_t* path);

// Loads the file and hands it to InsertPicture; a file that does not load adds nothing.
bool InsertPictureFromFile(EditorState& editor, const wchar_t* path, ColourValue colour);
