/*
 * Copies the editor's records out to a snapshot and back; the shift to the selection origin is
 * applied to the copies, so the editor's own records stay unchanged.
 */
#include "editor/annotation_snapshot.h"

#include "editor/size_rules.h"

namespace {

// Subtracts in 64 bits, because an int32 difference could overflow before it is clamped.
Point Less(Point p, Point origin) {
  return {ClampToInt32(int64_t{p.x} - origin.x), ClampToInt32(int64_t{p.y} - origin.y)};
}

void MakeRelative(Annotation& a, Point origin) {
  const Point top_left = Less({a.rect.left, a.rect.top}, origin);
  const Point bottom_right = Less({a.rect.right, a.rect.bottom}, origin);
  a.rect = {top_left.x, top_left.y, bottom_right.x, bottom_right.y};
  // A shifted break marker would become an ordinary point and join two strokes.
  for (Point& p : a.points)
    if (!IsBreakMarker(p)) p = Less(p, origin);
  a.magnifier_point = Less(a.magnifier_point, origin);
}

}  // namespace

SnapshotHandle TakeSnapshot(const EditorState& editor) {
  auto snapshot = std::make_unique<AnnotationSnapshot>();
  snapshot->records.reserve(editor.list.records.size());
  const Point origin = editor.view.origin;
  for (const Annotation& a : editor.list.records) {
    snapshot->records.push_back(CloneAnnotation(a));
    if (origin.x != 0 || origin.y != 0) MakeRelative(snapshot->records.back(), origin);
  }
  return snapshot;
}

void LoadSnapshot(EditorState& editor, const AnnotationSnapshot& snapshot) {
  ResetEditor(editor);
  editor.list.records.reserve(snapshot.records.size());
  for (const Annotation& a : snapshot.records) editor.list.records.push_back(CloneAnnotation(a));
  // Records that were undone when the snapshot was taken come back visible too.
  editor.list.visible = editor.list.records.size();
}

void FreeSnapshot(SnapshotHandle& snapshot) { snapshot.reset(); }
