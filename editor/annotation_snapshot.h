#pragma once
// A pin keeps the annotations that made its picture so it can be re-edited: TakeSnapshot when a
// capture is pinned or a re-edited pin is updated, LoadSnapshot when the pin re-opens in the
// overlay (on its clean image, whose origin is (0, 0)), FreeSnapshot when the pin closes.
// Portable.
#include <memory>

#include "editor/annotation_types.h"
#include "editor/editor_state.h"

using SnapshotHandle = std::unique_ptr<AnnotationSnapshot>;

// Every record (redo tail included), deep-copied, with the selection origin subtracted from
// rectangles, points (break markers kept) and magnifier points. A picture that cannot be cloned
// leaves its record without one.
SnapshotHandle TakeSnapshot(const EditorState& editor);
// ResetEditor, then copies every record (pictures cloned) as it is, all of them visible.
void LoadSnapshot(EditorState& editor, const AnnotationSnapshot& snapshot);
// Releases every picture, every record and the snapshot; safe on an empty handle.
void FreeSnapshot(SnapshotHandle& snapshot);
