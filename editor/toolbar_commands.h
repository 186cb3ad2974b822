#pragma once
// What each toolbar item does to the current tool and style, the selected annotation and the
// drop-down lists. The overlay's dispatch runs the output, history and capture-mode ids itself
// and hands every other id here; the few steps that need a system dialog or a setting come back
// as requests the Win32 layer carries out. Portable.
#include <functional>
#include <string>
#include <vector>

#include "editor/annotation_types.h"
#include "editor/editor_state.h"
#include "editor/toolbar_layout.h"

struct ToolbarCommandContext {
  EditorState& editor;
  ToolStyle& style;
  int& selected;  // the selected annotation, -1 for none
  ToolbarState& bar;
  // The font list, built on first use (the system's families are enumerated then).
  std::function<const std::vector<std::wstring>&()> fonts;
};

enum class ToolbarRequest { kNone, kPictureFile, kColourDialog };

struct ToolbarCommandResult {
  ToolbarRequest request = ToolbarRequest::kNone;
  bool face_chosen = false;       // write the new face to "TextFace"
  bool restyle_text_box = false;  // bold or italic changed: an open text box takes the new font
  bool refresh_text_box = false;  // a drop-down entry was chosen
};

// Ids that leave the drop-down as it is: its own two toggles and its entries.
bool KeepsDropDownOpen(int32_t id);

ToolbarCommandResult RunToolbarCommand(ToolbarCommandContext& ctx, int32_t id);
// The colour dialog's OK: the current colour takes the chosen RGB with the current alpha, and
// a selected annotation gets it.
void ApplyChosenColour(ToolbarCommandContext& ctx, uint32_t colorref);

// The option flag the property bar shows: the selected annotation's filled, dashed or
// marker-box state when one is selected, else the current tool's stored flag.
bool CurrentOptionFlag(const EditorState& editor, int selected, const ToolStyle& style);
// What the painter shows for the tool style: the selected magnifier's zoom and the selected
// emoji, else the current ones (the first of the set for an empty current emoji).
int32_t ShownZoom(const EditorState& editor, int selected, const ToolStyle& style);
std::wstring ShownEmoji(const EditorState& editor, int selected, const ToolStyle& style);
