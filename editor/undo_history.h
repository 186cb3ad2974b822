#pragma once
// The history is the annotation list itself: records are only appended, and the visible count
// says how many exist for the user. Undo hides the last visible record, redo shows the next
// hidden one, and a push while records are hidden discards them. Moves, resizes, style and text
// changes edit records in place and are not history. Portable.
//
// The Win32 layer calls PushRecord for every finished shape drag and committed new text (the add
// operations push by themselves), Undo/Redo for toolbar commands 100/101, Ctrl+Z, Ctrl+Y and Esc,
// each followed by RestoreSelection and a repaint, and EraseAnnotation for the Delete key and an
// empty commit of an existing text.
#include "editor/annotation_types.h"

// Drops the redo tail (releasing its pictures), appends the record (its picture passes to the
// list), makes everything visible and renumbers the badges. Returns the new record's index.
int PushRecord(AnnotationList& list, Annotation record);

bool CanUndo(const AnnotationList& list);
bool CanRedo(const AnnotationList& list);
// Each returns whether a step was taken.
bool Undo(AnnotationList& list);
bool Redo(AnnotationList& list);
bool IsVisible(const AnnotationList& list, int i);

// After an undo or redo: a selected record that was hidden is remembered and deselected; the
// remembered one comes back selected (with its style loaded) when the very next step shows it
// again; otherwise it is forgotten.
void RestoreSelection(const AnnotationList& list, int& selected, int& remembered, ToolStyle& style);

// Removes one record for good (undo cannot bring it back) and renumbers the badges. Erasing a
// visible record hides one fewer, so the redo tail stays hidden.
void EraseAnnotation(AnnotationList& list, int i);
