#pragma once
// The bitmap a finished capture leaves the program as: the framed region of the editor's source
// image, with or without the visible annotations drawn into it. The copy, save and pin commands,
// a re-edited pin's update and the clipboard pin call it and own what it returns. Windows only.
#include <windows.h>

#include <optional>

#include "editor/annotation_types.h"

struct EditorExportImage {
  HBITMAP dib = nullptr;  // top-down 32-bit BI_RGB DIB section; the caller deletes it (DeleteObject)
  PixelView pixels;       // its bits (B, G, R, A, stride width * 4) and size, valid while dib lives
};

// Exactly the selection's size. The selection's pixels arrive unchanged, alpha included; the
// first list.visible records are then drawn over them (source-over) in source coordinates and cut
// at the selection's edges. Unless keep_alpha is set every alpha byte becomes 255, colour bytes
// unchanged. Parts of the selection outside the source image stay transparent black. Nothing for
// a missing source image, an empty selection, or when the bitmaps cannot be made.
std::optional<EditorExportImage> RenderEditorExport(const AnnotationList& list, ConstPixelView source,
                                                    const Rect& selection, bool with_annotations, bool keep_alpha);

// The same from the editor's own state: g_editor.list, and g_editor.view's source image and
// selection (origin and selection size).
std::optional<EditorExportImage> RenderEditorExport(bool with_annotations, bool keep_alpha);
