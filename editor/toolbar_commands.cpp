/*
 * Turns a toolbar item id into changes to the tool style, the selected annotation and the
 * drop-down state. RunToolbarCommand first settles the drop-down and the selection, then switches
 * on the id, and the helpers write a choice to the style and, where it fits, to the selected
 * annotation as well. Work that cannot be done here goes back in the result. The functions at the
 * end are read-only and choose between the selection's value and the style's.
 */
#include "editor/toolbar_commands.h"

#include "editor/annotation_ops.h"
#include "editor/font_list_rules.h"

namespace {

// The rectangle and ellipse items count as tool buttons, so they too drop the selection.
bool IsToolButton(int32_t id) { return (id >= 1 && id <= 19) || id == kTbRectangle || id == kTbEllipse; }

// The tool becomes current, or none when it already was; true when it was switched on.
bool ToggleTool(ToolStyle& style, ToolId tool) {
  if (style.tool == tool) {
    style.tool = ToolId::None;
    return false;
  }
  style.tool = tool;
  return true;
}

void SetRgbKeepingAlpha(ToolStyle& style, uint32_t colorref) {
  style.colour = (style.colour & 0xFF000000u) | (colorref & 0xFFFFFFu);
}

void SetColour(ToolbarCommandContext& ctx, uint32_t colorref) {
  ctx.style.colour = ColourFromColorRef(colorref & 0xFFFFFFu, static_cast<uint8_t>(ctx.style.alpha));
  // The selected index is passed on unchecked, -1 included.
  SetAnnotationColour(ctx.editor.list, ctx.selected, ctx.style.colour);
}

void ToggleTextStyle(ToolbarCommandContext& ctx, uint32_t bit) {
  // Flips one bit and leaves the rest: style 3 with bit 1 becomes 2. A selected text then receives
  // the whole style, not just the flipped bit.
  ctx.style.text_style ^= bit;
  if (IsAnnotationText(ctx.editor.list, ctx.selected))
    SetAnnotationTextStyle(ctx.editor, ctx.selected, ctx.style.text_style);
}

void SetOption(ToolbarCommandContext& ctx, bool on) {
  const bool has_selection = IsValidIndex(ctx.editor.list, ctx.selected);
  // A selection decides which flag is meant, even when another tool is current.
  const ToolId tool = has_selection ? GetAnnotationTool(ctx.editor.list, ctx.selected) : ctx.style.tool;
  switch (tool) {
    case ToolId::Rectangle:
    case ToolId::Ellipse:
      // The annotation changes first, and the style follows so that the next shape starts with the
      // same flag.
      if (has_selection) SetAnnotationFilled(ctx.editor.list, ctx.selected, on);
      (tool == ToolId::Rectangle ? ctx.style.rectangle_filled : ctx.style.ellipse_filled) = on;
      return;
    case ToolId::Arrow:
    case ToolId::Line:
      if (has_selection) SetAnnotationDashed(ctx.editor.list, ctx.selected, on);
      ctx.style.dashed = on;
      return;
    case ToolId::Marker:
      if (has_selection) SetAnnotationMarkerBox(ctx.editor.list, ctx.selected, on);
      ctx.style.marker_box = on;
      return;
    default:
      return;
  }
}

void SetLineMode(ToolbarCommandContext& ctx, bool line) {
  // Remembered apart from the tool, so that tool button 4 can later return to the same one of the
  // two.
  ctx.style.line_mode = line;
  ctx.style.tool = line ? ToolId::Line : ToolId::Arrow;
  const ToolId selected_tool = GetAnnotationTool(ctx.editor.list, ctx.selected);
  // Other kinds of annotation stay untouched; an arrow and a line can turn into each other.
  if (selected_tool == ToolId::Arrow || selected_tool == ToolId::Line)
    SetAnnotationLine(ctx.editor.list, ctx.selected, line);
}

void OpenEmojiGrid(ToolbarCommandContext& ctx) {
  // The list opens scrolled to the emoji now shown, or to the first one when it is not in the set.
  OpenDropDown(ctx.bar, DropDownList::kEmoji, EmojiIndex(ShownEmoji(ctx.editor, ctx.selected, ctx.style)),
               static_cast<int32_t>(EmojiSet().size()));
}

void ChooseEntry(ToolbarCommandContext& ctx, int32_t entry, ToolbarCommandResult& result) {
  // The entry number alone does not say which list it belongs to, so this must run before
  // CloseDropDown resets the open list.
  if (ctx.bar.open == DropDownList::kFonts) {
    const std::vector<std::wstring>& fonts = ctx.fonts();
    // The list can be shorter than the entry number; such an entry changes no face but still
    // closes the list below.
    if (entry >= 0 && static_cast<size_t>(entry) < fonts.size()) {
      ctx.style.face = fonts[entry];
      result.face_chosen = true;
      if (IsAnnotationText(ctx.editor.list, ctx.selected)) SetAnnotationFace(ctx.editor, ctx.selected, ctx.style.face);
    }
  } else if (ctx.bar.open == DropDownList::kEmoji) {
    const std::vector<std::wstring>& set = EmojiSet();
    if (entry >= 0 && static_cast<size_t>(entry) < set.size() && !set[entry].empty()) {
      ctx.style.emoji = set[entry];
      if (IsAnnotationEmoji(ctx.editor.list, ctx.selected)) SetAnnotationEmoji(ctx.editor, ctx.selected, ctx.style.emoji);
    }
  }
  CloseDropDown(ctx.bar);
  result.refresh_text_box = true;
}

}  // namespace

bool KeepsDropDownOpen(int32_t id) {
  // The toggles must see whether their list is open, and an entry needs to know which list it came
  // from, so closing early would break both.
  return id == kTbFontDropDown || id == kTbEmojiDropDown || id >= kTbEntryBase;
}

ToolbarCommandResult RunToolbarCommand(ToolbarCommandContext& ctx, int32_t id) {
  ToolbarCommandResult result;
  if (!KeepsDropDownOpen(id)) CloseDropDown(ctx.bar);
  // Cleared before the switch, so a tool button changes the style for new shapes and never the
  // annotation that was selected.
  if (IsToolButton(id)) ctx.selected = -1;
  ToolStyle& style = ctx.style;
  switch (id) {
    case 1:
    case 2:
      // The cast relies on the tool values matching the button ids. The preset colour is applied
      // only on switching on, so switching off leaves the current colour.
      if (ToggleTool(style, static_cast<ToolId>(id))) SetRgbKeepingAlpha(style, kTickCrossColorRef);
      break;
    case 3:
    case 6:
    case 7:
    case 8:
    case 9:
    case 11:
    case 16:
      ToggleTool(style, static_cast<ToolId>(id));
      break;
    case 14:
      if (ToggleTool(style, ToolId::Marker)) SetRgbKeepingAlpha(style, kMarkerColorRef);
      break;
    case 4:
      // One button stands for two tools, which is why ToggleTool does not fit: either one switches
      // off, and line_mode picks which one comes on.
      if (style.tool == ToolId::Arrow || style.tool == ToolId::Line) {
        style.tool = ToolId::None;
      } else {
        style.tool = style.line_mode ? ToolId::Line : ToolId::Arrow;
      }
      break;
    case 19:
      if (ToggleTool(style, ToolId::Emoji)) {
        // Sizes up to 5 are raised to 10 and larger ones kept: 3 becomes 10, 6 stays 6.
        if (style.size <= 5) style.size = 10;
        OpenEmojiGrid(ctx);
      }
      break;
    case kTbPicture:
      style.tool = ToolId::None;
      result.request = ToolbarRequest::kPictureFile;
      break;
    // Bold and italic change the font itself and so its measurements, hence the restyle flag that
    // outline and shadow do not set.
    case kTbBold: ToggleTextStyle(ctx, kTextBold); result.restyle_text_box = true; break;
    case kTbItalic: ToggleTextStyle(ctx, kTextItalic); result.restyle_text_box = true; break;
    case kTbOutline: ToggleTextStyle(ctx, kTextOutline); break;
    case kTbShadow: ToggleTextStyle(ctx, kTextShadow); break;
    case kTbFontDropDown: {
      const std::vector<std::wstring>& fonts = ctx.fonts();
      const int32_t count = static_cast<int32_t>(fonts.size());
      // OpenDropDown closes the list if it is already the open one, so a second press works as a
      // toggle.
      OpenDropDown(ctx.bar, DropDownList::kFonts, IndexOfFace(fonts, style.face), count);
      break;
    }
    case kTbEmojiDropDown:
      if (ctx.bar.open == DropDownList::kEmoji) {
        CloseDropDown(ctx.bar);
      } else {
        OpenEmojiGrid(ctx);
      }
      break;
    case kTbOptionOff: SetOption(ctx, false); break;
    case kTbOptionOn: SetOption(ctx, true); break;
    // Sets the tool without toggling, so a second press keeps it on.
    case kTbRectangle: style.tool = ToolId::Rectangle; break;
    case kTbEllipse: style.tool = ToolId::Ellipse; break;
    case kTbArrow: SetLineMode(ctx, false); break;
    case kTbLine: SetLineMode(ctx, true); break;
    case kTbCustomColour: result.request = ToolbarRequest::kColourDialog; break;
    default:
      if (id >= kTbPaletteFirst && id <= kTbPaletteLast) {
        SetColour(ctx, kPalette[id - kTbPaletteFirst]);
      } else if (id >= kTbEntryBase) {
        // Everything from the entry base upwards is a list entry, numbered from 0 after the
        // subtraction.
        ChooseEntry(ctx, id - kTbEntryBase, result);
      }
      break;  // 400 and the overlay's own ids change nothing here
  }
  return result;
}

void ApplyChosenColour(ToolbarCommandContext& ctx, uint32_t colorref) { SetColour(ctx, colorref); }

bool CurrentOptionFlag(const EditorState& editor, int selected, const ToolStyle& style) {
  if (IsValidIndex(editor.list, selected)) {
    switch (GetAnnotationTool(editor.list, selected)) {
      case ToolId::Rectangle:
      case ToolId::Ellipse: return GetAnnotationFilled(editor.list, selected);
      case ToolId::Arrow:
      case ToolId::Line: return GetAnnotationDashed(editor.list, selected);
      case ToolId::Marker: return IsAnnotationMarkerBox(editor.list, selected);
      // A selected annotation without an option shows false; the style's own flag is not consulted
      // then.
      default: return false;
    }
  }
  switch (style.tool) {
    case ToolId::Rectangle: return style.rectangle_filled;
    case ToolId::Ellipse: return style.ellipse_filled;
    case ToolId::Arrow:
    case ToolId::Line: return style.dashed;
    case ToolId::Marker: return style.marker_box;
    default: return false;
  }
}

int32_t ShownZoom(const EditorState& editor, int selected, const ToolStyle& style) {
  if (IsAnnotationMagnifier(editor.list, selected)) return GetAnnotationZoom(editor.list, selected);
  return style.zoom;
}

std::wstring ShownEmoji(const EditorState& editor, int selected, const ToolStyle& style) {
  if (IsAnnotationEmoji(editor.list, selected)) {
    std::wstring emoji = GetAnnotationEmoji(editor.list, selected);
    // A selected record with an empty emoji falls through to the style's.
    if (!emoji.empty()) return emoji;
  }
  if (!style.emoji.empty()) return style.emoji;
  return EmojiSet().front();
}
