/*
 * Steps through history by moving one count, `visible`, across the record list, so hidden records
 * keep their data and indices until a push trims them. Selection is reconciled separately, after
 * the count has moved.
 */
#include "editor/undo_history.h"

#include <algorithm>

#include "editor/annotation_ops.h"
#include "editor/tool_style.h"

int PushRecord(AnnotationList& list, Annotation record) {
  // The min keeps resize from growing the list with blank records if the count exceeds its size.
  list.records.resize(std::min(list.visible, list.records.size()));
  list.records.push_back(std::move(record));
  list.visible = list.records.size();
  Renumber(list);
  return AnnotationCount(list) - 1;
}

bool CanUndo(const AnnotationList& list) { return list.visible > 0; }
bool CanRedo(const AnnotationList& list) { return list.visible < list.records.size(); }

bool Undo(AnnotationList& list) {
  if (!CanUndo(list)) return false;
  --list.visible;
  return true;
}

bool Redo(AnnotationList& list) {
  if (!CanRedo(list)) return false;
  ++list.visible;
  return true;
}

bool IsVisible(const AnnotationList& list, int i) {
  return IsValidIndex(list, i) && static_cast<size_t>(i) < list.visible;
}

void RestoreSelection(const AnnotationList& list, int& selected, int& remembered, ToolStyle& style) {
  if (selected < 0) {
    if (remembered >= 0 && IsVisible(list, remembered)) {
      selected = remembered;
      LoadStyleFromAnnotation(list, selected, style);
    }
    // Forgotten even when still hidden: with record 2 remembered, a second undo clears it, so
    // later redos leave it unselected.
    remembered = -1;
  } else if (!IsVisible(list, selected)) {
    remembered = selected;
    selected = -1;
  } else {
    remembered = -1;
  }
}

void EraseAnnotation(AnnotationList& list, int i) {
  if (!IsValidIndex(list, i)) return;
  // Read before the erase, which shifts later records down onto this index.
  const bool was_visible = IsVisible(list, i);
  list.records.erase(list.records.begin() + i);
  if (was_visible) --list.visible;
  list.visible = std::min(list.visible, list.records.size());
  Renumber(list);
}
