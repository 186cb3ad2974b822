#pragma once
// The current tool and style follow the selected annotation, so the toolbar shows and edits the
// style of what is selected. The overlay calls LoadStyleFromAnnotation whenever an annotation
// becomes selected (a click, a new shape, a paste, a redo that re-selects). Portable.
#include "editor/annotation_types.h"

// Copies the record's tool, size, colour (keeping the current alpha), zoom, line mode, emoji,
// text face and style and its tool's option flag into the style. Nothing for an index outside
// the list; a kind no tool makes leaves the tool None and nothing else.
void LoadStyleFromAnnotation(const AnnotationList& list, int i, ToolStyle& style);
