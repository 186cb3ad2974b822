#pragma once
// The two-row floating toolbar beside the framed selection: row 1 holds the tools, the history
// and output actions and the two capture modes; row 2, the property bar, the options of the
// current tool, the current colour and the palette. Two drop-down lists open from the property
// bar: the font list (Text tool) and the emoji grid (Emoji tool). Portable.
//
// What the overlay's window procedure calls:
//   every paint of the framed state  LayoutToolbar (from the current tool), then the painter
//   WM_LBUTTONDOWN                   HitTestToolbar: an id runs the command, -3 closes the
//                                    drop-down, -4 starts the thumb drag (BeginThumbDrag)
//   WM_MOUSEMOVE                     DragDropDownThumb while the thumb is dragged, else
//                                    UpdateToolbarHover (repaint when it says so)
//   WM_LBUTTONUP                     EndThumbDrag
//   WM_MOUSEWHEEL                    ScrollDropDown while a drop-down is open
//   WM_SETCURSOR                     HitTestToolbar != 0 shows the hand
//   "QLB_XY" / "QLB_WH"              ToolbarBounds
// ClearToolbar runs with every editor reset: nothing is hit until the next layout.
#include <cstdint>
#include <string>
#include <vector>

#include "app/shared_types.h"
#include "editor/annotation_types.h"

enum ToolbarId : int32_t {
  kTbPicture = 10,
  kTbUndo = 100,
  kTbRedo = 101,
  kTbSave = 102,
  kTbClose = 103,
  kTbCopy = 104,
  kTbPin = 105,
  kTbCustomColour = 300,
  kTbSizeIndicator = 400,
  kTbBold = 401,
  kTbItalic = 402,
  kTbFontDropDown = 403,
  kTbOutline = 405,
  kTbShadow = 406,
  kTbOptionOff = 407,
  kTbRectangle = 408,
  kTbEllipse = 409,
  kTbScrollCapture = 410,
  kTbGifRecording = 411,
  kTbOptionOn = 412,
  kTbArrow = 413,
  kTbLine = 414,
  kTbEmojiDropDown = 415,
  kTbPaletteFirst = 200,
  kTbPaletteLast = 215,
  kTbEntryBase = 500,
};

// Hit-test results that are not items.
enum ToolbarHit : int32_t {
  kBarNothing = 0,
  kBarPanel = -1,         // on a panel, no item
  kBarDropDown = -2,      // on the drop-down, no entry
  kBarOutside = -3,       // outside the open drop-down and the rows: close it, swallow the click
  kBarScrollbar = -4,     // on the drop-down's scrollbar
};

enum class DropDownList : int32_t { kNone = 0, kFonts = 1, kEmoji = 3 };

constexpr int kPaletteEntries = 16;
extern const uint32_t kPalette[kPaletteEntries];  // colour references 0x00BBGGRR
constexpr uint32_t kTickCrossColorRef = 0x3636DE;
constexpr uint32_t kMarkerColorRef = 0x20C7E7;

// The 42 emoji of the grid, in grid order; entry 0 is the default.
const std::vector<std::wstring>& EmojiSet();
// The position of the sequence in the set, 0 when it is not there.
int EmojiIndex(const std::wstring& emoji);

struct ToolbarItem {
  int32_t id = 0;
  RectF rect;
};

struct ToolbarState {
  float d = 0.8f;
  std::vector<ToolbarItem> items;
  RectF row1;  // width 0: absent
  RectF row2;
  RectF palette;
  RectF drop_down;  // width 0 while no list is open

  int32_t hover_id = 0;
  int32_t hover_entry = -1;

  DropDownList open = DropDownList::kNone;
  int32_t scroll = 0;  // first visible row
  int32_t entries = 0;  // entries of the open list
  bool thumb_drag = false;
};

extern ToolbarState g_toolbar;

// 0.8 x max(1, display scale).
float ToolbarScale(double display_scale);
// Property-bar base width o in units of d (the bar is o + 167 d wide).
float PropertyBarBase(ToolId tool);

// Rebuilds items and panels. The open drop-down is closed when its anchor item is not laid out
// (the tool changed under it). The panels and the drop-down are kept 4 pixels inside `bounds`:
// the monitor that holds the selection, so the toolbar shows where its user looks, never in a
// part of the virtual screen that no monitor shows.
void LayoutToolbar(ToolbarState& bar, RectF selection, double display_scale, RectF bounds, ToolId tool);
// The same inside the whole overlay (0, 0, width, height).
void LayoutToolbar(ToolbarState& bar, RectF selection, double display_scale, float overlay_width,
                   float overlay_height, ToolId tool);
void ClearToolbar(ToolbarState& bar);

// The first item with that id, or nullptr.
const ToolbarItem* FindToolbarItem(const ToolbarState& bar, int32_t id);

int32_t HitTestToolbar(const ToolbarState& bar, PointF p);
// True when the hovered id changed (the overlay repaints then).
bool UpdateToolbarHover(ToolbarState& bar, PointF p);
// Union of both rows at row 1's position; empty when row 1 is absent.
RectF ToolbarBounds(const ToolbarState& bar);

// Drop-down geometry of a list: columns, visible rows and row height in units of d.
struct DropDownShape {
  int32_t columns = 1;
  int32_t visible_rows = 10;
  float row_height = 22;  // units of d
  float width = 152;      // units of d
};
DropDownShape ShapeOf(DropDownList list);
int32_t DropDownRows(const ToolbarState& bar);
int32_t MaxDropDownScroll(const ToolbarState& bar);

// Opening the list that is open, or kNone, closes it. A newly opened list starts at scroll 0
// with no hover and then shows the entry.
void OpenDropDown(ToolbarState& bar, DropDownList list, int32_t show_entry, int32_t entries);
void CloseDropDown(ToolbarState& bar);
void ShowDropDownEntry(ToolbarState& bar, int32_t entry);
// Wheel up (positive notches) scrolls towards the top. True when the scroll changed.
bool ScrollDropDown(ToolbarState& bar, int32_t notches);

struct ThumbGeometry {
  bool shown = false;
  RectF thumb;
  float track_top = 0;
  float track_height = 0;
};
ThumbGeometry DropDownThumb(const ToolbarState& bar);
void BeginThumbDrag(ToolbarState& bar);
void EndThumbDrag(ToolbarState& bar);
// True when the scroll changed.
bool DragDropDownThumb(ToolbarState& bar, float mouse_y);
