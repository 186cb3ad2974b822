#pragma once
// What the annotation renderer draws, decided without a graphics library: the generated tick and
// cross polylines, the tapered stroke's segment widths, the arrow head, badge circles and number
// colour, mosaic blocks with their sampled colours, the magnifier's lens, connector and source
// rectangle, rounded-rectangle arcs, the canvas transform and the selection decoration.
// Portable.
//
// The GDI+ layer ("draw annotation", "draw canvas", "draw selection", the export) calls these and
// only turns the results into pens, brushes, paths and DrawImage calls. Colours named ARGB are
// 0xAARRGGBB; positions are in source pixels unless a function says overlay pixels.
#include <functional>
#include <optional>
#include <vector>

#include "editor/annotation_types.h"

using FloatPoint = PointF;
using FloatRect = RectF;

struct FloatLine {
  FloatPoint from;
  FloatPoint to;
};

// Dash patterns, in multiples of the pen width.
inline constexpr float kLineDashPattern[2] = {9, 5};       // dashed Line and Arrow
inline constexpr float kConnectorDashPattern[2] = {6, 4};  // magnifier connector
constexpr uint8_t kMarkerStrokeAlpha = 0x78;
constexpr uint8_t kMarkerBoxAlpha = 0x56;

// --- Tick and Cross -------------------------------------------------------------------------
// 17 points down to the corner and 22 more up to the right (the corner shared).
std::vector<Point> TickPolyline(const Rect& r);
// 23 points top-left to bottom-right, a break marker, 23 points top-right to bottom-left.
std::vector<Point> CrossPolyline(const Rect& r);
// The polyline of a Tick or Cross record; empty for other kinds.
std::vector<Point> MarkPolyline(const Annotation& a);
// max(3, truncate(0.115 * min(width, height))).
int32_t MarkBaseWidth(const Rect& r);

// --- Tapered stroke (Pen, Tick, Cross) --------------------------------------------------------
struct TaperedSegment {
  Point from;
  Point to;
  float width = 0;  // drawn with round caps and round joins
};

struct TaperedStroke {
  bool is_dot = false;  // a single point: a filled circle of the base width
  Point dot_centre;
  float dot_diameter = 0;
  std::vector<TaperedSegment> segments;
};

// The taper runs over the whole list, across break markers, so both strokes of a cross thin out
// towards the list's ends; segments touching a break marker are left out.
TaperedStroke TaperStroke(const std::vector<Point>& points, float base_width);

// Whether the pixels of a segment drawn `width` wide with round caps (anti-aliasing included)
// can meet the box, both in the stroke's coordinates: a clipped repaint builds only the segments
// of a pen or marker stroke that do.
bool SegmentMeets(Point from, Point to, float width, const FloatRect& box);

// Each new point of a growing pen stroke changes the width of every segment (the taper runs over
// the count), but by far less than a pixel once the stroke is long. So while it grows, the overlay
// redraws only the new segments, and the whole stroke once the points added since it last did
// could have moved an edge by an eighth of a pixel. This is the point count of that last whole
// redraw: `count` itself while the stroke is short. `width` is the base width in overlay pixels.
size_t SettledStrokePoints(size_t count, double width);

// --- Arrow ----------------------------------------------------------------------------------
struct ArrowShape {
  FloatPoint tail;
  FloatPoint base;  // where the shaft ends under the head
  FloatPoint tip;
  FloatPoint wing_a;
  FloatPoint wing_b;
  float head_length = 0;
  float pen_width = 0;
};

// Nothing for an arrow shorter than 1 pixel. The head is max(11, 4.2 w) long but never more than
// three quarters of the arrow.
std::optional<ArrowShape> ArrowGeometry(Point tail, Point tip, int32_t size);

// --- Rounded rectangle (MarkerBox, lens, toolbar panels) --------------------------------------
struct RoundedRectArcs {
  float diameter = 0;  // min(2 * radius, width, height)
  FloatRect boxes[4];      // arc boxes: top-left, top-right, bottom-right, bottom-left
  float start_angles[4] = {180, 270, 0, 90};
  float sweep = 90;
};
RoundedRectArcs RoundedRectPath(float x, float y, float width, float height, float radius);
// min(4, 0.12 * min(width, height)).
float MarkerBoxRadius(const Rect& r);

// --- Number badge -----------------------------------------------------------------------------
struct BadgeShape {
  FloatRect halo;      // ellipse box, 0x69FFFFFF
  FloatRect circle;    // ellipse box, record colour
  FloatRect text_box;  // the number is centred in it
  float font_pixels = 0;
  uint32_t text_argb = 0;
};
BadgeShape BadgeGeometry(const Annotation& a);
// White on dark colours (299 R + 587 G + 114 B below 169000), else 0xFF1A1E24.
uint32_t BadgeTextArgb(ColourValue badge_colour);

// --- Mosaic -----------------------------------------------------------------------------------
struct MosaicCell {
  Rect block;     // source pixels
  uint32_t argb;  // opaque colour sampled near the block's middle
};

// Visits every block of a mosaic over the source image; false when nothing is drawn (no source,
// or a rectangle not wider and taller than 1 pixel inside the image). The part of a rectangle
// outside the image is cut off rather than dropping the whole mosaic, so a mosaic moved over an
// edge keeps hiding what lies inside.
bool VisitMosaicCells(ConstPixelView source, const Rect& rect, int32_t size,
                      const std::function<void(const MosaicCell&)>& visit);
std::vector<MosaicCell> MosaicCells(ConstPixelView source, const Rect& rect, int32_t size);

// --- Magnifier --------------------------------------------------------------------------------
struct MagnifierShape {
  float zoom = 1;  // magnification factor
  FloatRect lens;      // the record's rectangle
  float corner_radius = 0;
  Point centre;
  bool has_connector = false;  // the spot lies outside the corner radius of the centre
  FloatLine connector;             // 2-pixel dashed pen, record RGB at alpha 225
  FloatPoint spot;                 // dots of diameter 10 (alpha 70) and 6.8 (record colour)
  Rect source;                 // part of the source image stretched into the lens
  FloatLine cross[2];              // 1-pixel 0x5AFFFFFF, 7 pixels either side of the centre
};

float MagnifierZoomFactor(int32_t zoom);
// Nothing without a source image, for a lens not larger than 15 pixels both ways, or when the
// magnified part would be 3 pixels or less.
std::optional<MagnifierShape> MagnifierGeometry(const Annotation& a, const CanvasView& view);

// --- Canvas -----------------------------------------------------------------------------------
// Translate by (dx, dy), then scale when apply_scale; nearest-neighbour interpolation keeps
// source pixels sharp at a scale of exactly 1.
struct CanvasTransform {
  float dx = 0;
  float dy = 0;
  float scale = 1;
  bool apply_scale = false;
  bool nearest_neighbour = true;
};
CanvasTransform CanvasTransformFor(const CanvasView& view);
// The part of the source image stretched into the view rectangle; nothing when the pan leaves
// no visible part.
std::optional<Rect> CanvasSourceRect(const CanvasView& view);

// --- Selection decoration (overlay pixels) ------------------------------------------------------
struct EndHandle {
  FloatPoint centre;
  bool is_start = false;  // white dot; the end point's dot is blue
};

struct SelectionDecoration {
  FloatRect frame;  // 1.4-pixel 0xFF2F6F8F
  FloatRect outer;  // 0.7-pixel 0x96FFFFFF
  FloatPoint corners[4];   // top-left, top-right, bottom-right, bottom-left: dots of diameter 6.8
  FloatLine brackets[8];   // two 6-pixel lines per corner, 1 pixel inside it
  bool has_knob = false;
  FloatLine knob_stem;
  FloatPoint knob_centre;  // circle of diameter 10
  FloatRect knob_arc;      // 5 x 5 box, from 30 degrees sweeping 280
  int end_handle_count = 0;
  EndHandle end_handles[2];
  bool arrow_ends = false;  // ring colour 0xFF0080D6 for an Arrow, 0xFF2F6F8F for a Line
  bool has_magnifier_handle = false;
  FloatPoint magnifier_handle;
};

// Nothing for a record that is not visible (the redo tail).
std::optional<SelectionDecoration> SelectionDecorationFor(const AnnotationList& list, int i,
                                                          const CanvasView& view);
