#pragma once
// The decisions of the region pick (a full-screen window over a frozen screen in which the user
// clicks the window or control under the cursor, walks its levels with the wheel, or drags a
// rectangle, then confirms) and the layout of the region frame. All points are virtual-screen
// coordinates; no platform header.
//
// The Win32 layer calls:
//   ResetPick                    - PickRegion, before the window is made;
//   BeginHoverDetection          - WM_MOUSEMOVE with no button and nothing framed, and once at start;
//                                  when true it detects and hands the answer to ApplyHoverDetection;
//   PickButtonDown               - WM_LBUTTONDOWN (then SetCapture);
//   PickMouseMove                - WM_MOUSEMOVE; its answer says whether to detect or repaint;
//   PickButtonUp                 - WM_LBUTTONUP (after ReleaseCapture);
//   PickDoubleClick, PickEnter   - WM_LBUTTONDBLCLK, Enter;
//   PickWheel                    - WM_MOUSEWHEEL;
//   ConfirmPick                  - with the rectangle a confirmation names and its window;
//   PickDisplayRect, PickOutlineRings, PickLabelText, PickLabelBox, PickHintLayout - WM_PAINT;
//   RegionFrameStrips            - ShowRegionFrame.
#include <cstdint>
#include <string>
#include <vector>

#include "app/shared_types.h"
#include "overlay/detection_rules.h"

struct PickState {
  Rect virtual_screen;
  DetectionResult hover;
  bool hover_valid = false;
  int level = 0;
  bool has_last_detection = false;
  Point last_detection_point;
  uint64_t last_detection_ms = 0;
  bool button_down = false;
  bool dragging = false;
  Point drag_start;
  Point drag_end;
  bool framed = false;
  Rect framed_rect;
  bool done = false;
  bool success = false;
  Rect result_rect;
  WindowId result_window = 0;
};

void ResetPick(PickState& state, const Rect& virtual_screen);

constexpr uint64_t kPickSamePointDetectMs = 120;
constexpr uint64_t kPickMovedDetectMs = 40;
constexpr int kPickDragThreshold = 3;  // pixels; a larger move is a drag, a larger side is framed

// False when the cursor is at the point of the last detection and less than 120 ms passed, or
// elsewhere and less than 40 ms passed; otherwise remembers the point and time and says detect.
bool BeginHoverDetection(PickState& state, Point p, uint64_t now_ms);
// A detection's answer (found = it gave at least one level). True when the window must repaint.
bool ApplyHoverDetection(PickState& state, const DetectionResult& result, bool found);

enum class PickConfirm { kNone, kHovered, kFramed };
struct PickReaction {
  bool repaint = false;
  bool detect = false;  // a hover detection at the point (throttled by BeginHoverDetection)
  PickConfirm confirm = PickConfirm::kNone;
};

void PickButtonDown(PickState& state, Point p);
PickReaction PickMouseMove(PickState& state, Point p);
PickReaction PickButtonUp(PickState& state, Point p);
PickReaction PickDoubleClick(const PickState& state);
PickReaction PickEnter(const PickState& state);
PickReaction PickWheel(PickState& state, int delta);

// The hovered level's rectangle (clamped level) with the hover's window, for a kHovered
// confirmation; false without a valid hover.
bool HoveredChoice(const PickState& state, Rect& rect, WindowId& window);
// The point detection is asked at for a kFramed confirmation: the framed rectangle's centre.
Point FramedCentre(const PickState& state);
// Clips the rectangle to the virtual screen; when both sides are more than 3 pixels stores it
// with the window, sets success and done and returns true. Otherwise the pick stays open.
bool ConfirmPick(PickState& state, const Rect& rect, WindowId window);

// The rectangle painted: the framed one, else the drag while dragging, else the hovered level,
// clipped to the virtual screen; empty when there is none.
Rect PickDisplayRect(const PickState& state);
// The outline around a rectangle as 1-pixel rectangle outlines: dark ones 0, 1 and 2 pixels
// outside r, then green ones 1 and 2 pixels outside over them (a dark inner line, a green ring).
struct PickOutline {
  Rect dark[3];
  Rect green[2];
};
PickOutline PickOutlineRings(const Rect& r);
// "W × H", or "name  W × H" while hovering when the detection named the element.
std::wstring PickLabelText(const PickState& state, const Rect& display);
// The label box for text of the measured size, in client coordinates (the rectangle given in
// client coordinates too), kept 4 pixels inside `bounds`: the monitor that shows the rectangle
// (client coordinates), so the label never lands where no monitor shows it.
Rect PickLabelBox(const Rect& display_client, int text_width, int text_height, const Rect& bounds);
// The same inside the whole client area.
Rect PickLabelBox(const Rect& display_client, int text_width, int text_height, int client_width, int client_height);

struct PickHintLayout {
  Rect pill;     // client coordinates; y 26 .. 66
  Rect shadow;   // 3 pixels lower
  Rect text;     // where the text is centred
};
// Centred on `monitor` (the cursor's, client coordinates), 26 pixels below its top: centred on
// the whole virtual screen it can sit where no monitor shows it.
PickHintLayout LayoutPickHint(int text_width, const Rect& monitor);
// The same on a client area that is one monitor.
PickHintLayout LayoutPickHint(int text_width, int client_width);

// The strips of a region frame 4 pixels thick outside r (top, bottom, left, right), clipped to
// the virtual screen; empty strips are left out. None when r is narrower or lower than 2.
std::vector<Rect> RegionFrameStrips(const Rect& r, const Rect& virtual_screen);
constexpr int kRegionFrameThickness = 4;
