#pragma once
// The editor's interaction state that the overlay consults: which annotation is selected and
// the selection remembered across undo. Mouse editing extends it. Portable.
struct EditorInteraction {
  int selected = -1;    // index into the annotation list, -1 for none
  int remembered = -1;  // kept for the undo selection rule
};

extern EditorInteraction g_editor_interaction;
