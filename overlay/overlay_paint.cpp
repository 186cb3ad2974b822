#include "overlay/overlay_paint.h"

#include <gdiplus.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/monitors.h"
#include "app/translation.h"
#include "editor/text_box.h"
#include "editor/annotation_render.h"
#include "editor/canvas_view.h"
#include "editor/draw_context.h"
#include "editor/editor_interaction.h"
#include "editor/editor_state.h"
#include "editor/toolbar_layout.h"
#include "editor/toolbar_paint.h"
#include "overlay/editor_layers.h"
#include "overlay/overlay_pixels.h"
#include "overlay/toolbar_routes.h"
#include "overlay/overlay_session.h"
#include "overlay/paint_geometry.h"
#include "overlay/paint_layers.h"
#include "overlay/pin_edit.h"

namespace {

Rect WholeOverlay() { return Rect{0, 0, g_overlay.virtual_screen.Width(), g_overlay.virtual_screen.Height()}; }

// The monitors in overlay pixels, asked of the system once per overlay window.
const std::vector<Rect>& OverlayMonitors() {
  OverlaySession& o = g_overlay;
  if (o.monitors_of != o.window || o.window == nullptr) {
    o.monitors.clear();
    for (const Rect& m : MonitorRects()) o.monitors.push_back(OffsetBy(m, -o.virtual_screen.left, -o.virtual_screen.top));
    o.monitors_of = o.window;
  }
  return o.monitors;
}

// The monitor showing most of the frame (overlay pixels): its toolbar and hint bar go there.
Rect FrameMonitor(const Rect& frame) { return MonitorForRect(OverlayMonitors(), frame, WholeOverlay()); }

namespace gp = Gdiplus;

gp::RectF ToGdi(const RectF& r) { return gp::RectF(r.x, r.y, r.width, r.height); }
gp::Color Argb(uint32_t argb) { return gp::Color(static_cast<gp::ARGB>(argb)); }

// The number itself is stored in the handle slot, with no object behind it. GetPropW returns null
// for a missing property too, so a reader cannot tell a stored 0 from an absent value.
void SetProperty(HWND window, const wchar_t* name, uintptr_t value) {
  SetPropW(window, name, reinterpret_cast<HANDLE>(value));
}

// A face that is not installed falls back to whatever the system's font mapper picks for
// that name, so text still shows on systems without it.
class OverlayFont {
 public:
  OverlayFont(const wchar_t* face, float px, INT style = gp::FontStyleRegular) {
    gp::FontFamily family(face);
    if (family.GetLastStatus() == gp::Ok && family.IsStyleAvailable(style)) {
      font_ = new gp::Font(&family, px, style, gp::UnitPixel);
      return;
    }
    LOGFONTW logical{};
    // A negative height asks GDI for the character height rather than the cell height, which
    // matches the pixel size given to the GDI+ font above. Adding 0.5 rounds to the nearest pixel:
    // 13.6 becomes -14.
    logical.lfHeight = -static_cast<LONG>(px + 0.5f);
    logical.lfWeight = (style & gp::FontStyleBold) ? FW_BOLD : FW_NORMAL;
    logical.lfCharSet = DEFAULT_CHARSET;
    logical.lfQuality = ANTIALIASED_QUALITY;
    // Cuts a long face name to 31 characters plus the terminator, the most lfFaceName can hold.
    lstrcpynW(logical.lfFaceName, face, LF_FACESIZE);
    HDC screen = GetDC(nullptr);
    font_ = new gp::Font(screen, &logical);
    ReleaseDC(nullptr, screen);
  }
  ~OverlayFont() { delete font_; }
  // The destructor deletes the font, so a copy would delete it twice.
  OverlayFont(const OverlayFont&) = delete;
  OverlayFont& operator=(const OverlayFont&) = delete;
  const gp::Font* get() const { return font_; }

 private:
  gp::Font* font_ = nullptr;
};

bool FamilyInstalled(const wchar_t* face) {
  gp::FontFamily family(face);
  return family.GetLastStatus() == gp::Ok;
}

gp::SizeF MeasureOverlayText(gp::Graphics& g, const std::wstring& text, const OverlayFont& font) {
  gp::RectF box;
  g.MeasureString(text.c_str(), static_cast<INT>(text.size()), font.get(), gp::PointF(0, 0), &box);
  return gp::SizeF(box.Width, box.Height);
}

void AddRoundedRect(gp::GraphicsPath& path, const gp::RectF& r, float diameter) {
  // The corner circles must fit the shorter side or opposite arcs would overlap. A 40 by 10
  // rectangle with a diameter of 16 uses 10 and gets fully round ends.
  float d = std::min({diameter, r.Width, r.Height});
  if (d <= 0) {
    path.AddRectangle(r);
    return;
  }
  // The arcs run clockwise from the top left corner. GDI+ joins each arc to the next with a
  // straight line, which makes the top, right and bottom edges, and CloseFigure adds the left one.
  path.AddArc(r.X, r.Y, d, d, 180, 90);
  path.AddArc(r.X + r.Width - d, r.Y, d, d, 270, 90);
  path.AddArc(r.X + r.Width - d, r.Y + r.Height - d, d, d, 0, 90);
  path.AddArc(r.X, r.Y + r.Height - d, d, d, 90, 90);
  path.CloseFigure();
}

// Takes the corner diameter, not the radius; callers that hold a radius pass twice its value.
void FillRounded(gp::Graphics& g, const gp::RectF& r, float diameter, uint32_t argb) {
  gp::GraphicsPath path;
  AddRoundedRect(path, r, diameter);
  gp::SolidBrush brush(Argb(argb));
  g.FillPath(&brush, &path);
}

// The pen is centred on the path, so half its width falls outside the rectangle. Bounds declared
// for an outlined shape have to allow for that.
void OutlineRounded(gp::Graphics& g, const gp::RectF& r, float diameter, uint32_t argb, float width) {
  gp::GraphicsPath path;
  AddRoundedRect(path, r, diameter);
  gp::Pen pen(Argb(argb), width);
  g.DrawPath(&pen, &path);
}

void UseTextQuality(gp::Graphics& g) {
  g.SetSmoothingMode(gp::SmoothingModeAntiAlias);
  g.SetTextRenderingHint(gp::TextRenderingHintAntiAliasGridFit);
}

// The texts the frame shows and the fonts they are drawn in, measured before anything is drawn
// so that their bounds can be declared.
struct FrameTexts {
  std::optional<OverlayFont> label_font;
  std::optional<OverlayFont> hint_font;
  std::optional<OverlayFont> readout_font;  // the magnifier's
};

// Dereferences the layout without a test; DrawCaptureFrame checks that both the layout and its
// font exist before calling.
void DrawSizeLabel(gp::Graphics& g, const OverlayFrameContent& c, const OverlayFont& font) {
  const SizeLabelLayout& layout = *c.size_label;
  FillRounded(g, ToGdi(layout.background), layout.corner_diameter, layout.background_argb);
  gp::SolidBrush brush(Argb(layout.text_argb));
  g.DrawString(c.size_label_text.c_str(), static_cast<INT>(c.size_label_text.size()), font.get(),
               gp::PointF(layout.text_origin.x, layout.text_origin.y), &brush);
}

void DrawHintBar(gp::Graphics& g, const OverlayFrameContent& c, const OverlayFont& font) {
  const HintBarLayout& layout = *c.hint_bar;
  FillRounded(g, ToGdi(layout.bar), layout.corner_diameter, layout.bar_argb);
  gp::StringFormat format;
  // Centres the line vertically in the text rectangle; horizontally the text keeps the default
  // alignment and starts at the rectangle's near edge.
  format.SetLineAlignment(gp::StringAlignmentCenter);
  gp::SolidBrush brush(Argb(layout.text_argb));
  g.DrawString(c.hint_bar_text.c_str(), static_cast<INT>(c.hint_bar_text.size()), font.get(), ToGdi(layout.text),
               &format, &brush);
}

// Measures the label and the hint bar the frame options ask for into the content.
void LayOutFrameTexts(gp::Graphics& g, OverlayFrameContent& c, FrameTexts& texts) {
  if (c.frame.Empty()) return;
  const double s = c.s;
  if (c.frame_options.size_label) {
    c.size_label_text = SizeLabelText(c.frame.Width(), c.frame.Height(), g_overlay.detection.label);
    texts.label_font.emplace(kOverlayFace, SizeLabelFontPx(s));
    gp::SizeF size = MeasureOverlayText(g, c.size_label_text, *texts.label_font);
    const Rect corner = SizeLabelCorner(OverlayMonitors(), c.frame);
    c.size_label = LayoutSizeLabel(corner, size.Width, size.Height, s);
    KeepSizeLabelOn(*c.size_label, MonitorNearestPoint(OverlayMonitors(), Point{corner.left, corner.top}, corner));
  }
  if (c.frame_options.hint_bar) {
    c.hint_bar_text = Tr(kHintBarSource);
    texts.hint_font.emplace(kOverlayFace, HintBarFontPx(s));
    gp::SizeF size = MeasureOverlayText(g, c.hint_bar_text, *texts.hint_font);
    c.hint_bar = LayoutHintBar(FrameMonitor(c.frame), size.Width, size.Height, s);
  }
}

// The frame painter: border and handles crisp, label and hint bar anti-aliased.
void DrawCaptureFrame(gp::Graphics& g, const OverlayFrameContent& c, const FrameTexts& texts,
                      const RedrawFilter& filter) {
  if (c.frame.Empty()) return;
  const Rect& frame = c.frame;
  const double s = c.s;
  g.SetSmoothingMode(gp::SmoothingModeNone);
  // The four sides are separate layers, but each stroke is drawn as one whole rectangle. One side
  // in need therefore redraws all four, and on a partial repaint the clip set in Compose keeps the
  // pixels outside the changed rectangles as they were.
  if (filter.Needs(kLayerFrameTop) || filter.Needs(kLayerFrameBottom) || filter.Needs(kLayerFrameLeft) ||
      filter.Needs(kLayerFrameRight)) {
    for (const FrameStroke& stroke : FrameBorderStrokes(frame, c.frame_options.thick, s)) {
      gp::Pen pen(Argb(stroke.argb), stroke.pen_width);
      if (stroke.round_joins) pen.SetLineJoin(gp::LineJoinRound);
      g.DrawRectangle(&pen, ToGdi(stroke.rect));
    }
  }
  if (c.frame_options.handles) {
    gp::SolidBrush fill(Argb(kHandleFillArgb));
    gp::Pen outline(Argb(kHandleOutlineArgb), 1);
    const std::array<RectF, 8> squares = FrameHandleSquares(frame, s);
    for (uint32_t i = 0; i < 8; ++i) {
      // Square i belongs to layer kLayerHandleFirst + i, so the order of the squares and the
      // numbering of the handle layers have to stay in step. Otherwise a partial repaint would
      // skip the wrong handle.
      if (!filter.Needs(kLayerHandleFirst + i)) continue;
      g.FillRectangle(&fill, ToGdi(squares[i]));
      g.DrawRectangle(&outline, ToGdi(squares[i]));
    }
  }
  // Ends the unsmoothed mode used for the border and handles, which would leave the rounded
  // backgrounds of the label and hint bar with jagged corners.
  UseTextQuality(g);
  if (c.size_label && texts.label_font && filter.Needs(kLayerSizeLabel)) DrawSizeLabel(g, c, *texts.label_font);
  if (c.hint_bar && texts.hint_font && filter.Needs(kLayerHintBar)) DrawHintBar(g, c, *texts.hint_font);
}

// Draws across the whole surface in overlay coordinates, where the virtual screen's corner is (0,
// 0). The flags are separate because each line is its own layer; a changed strip along one line
// also crosses the other, so both may be needed at once.
void DrawGuideLines(gp::Graphics& g, Point cursor, bool horizontal, bool vertical) {
  GuideLinesLayout lines = GuideLines(cursor);
  gp::Pen pen(Argb(lines.argb), lines.pen_width);
  // GDI+ multiplies dash lengths by the pen width: a dash of 4 on a pen 2 wide is 8 pixels long.
  gp::REAL dashes[] = {lines.dash, lines.dash};
  pen.SetDashPattern(dashes, 2);
  float w = static_cast<float>(g_overlay.virtual_screen.Width());
  float h = static_cast<float>(g_overlay.virtual_screen.Height());
  if (horizontal) g.DrawLine(&pen, 0.0f, lines.horizontal_y, w, lines.horizontal_y);
  if (vertical) g.DrawLine(&pen, lines.vertical_x, 0.0f, lines.vertical_x, h);
}

void DrawMagnifier(gp::Graphics& g, const MagnifierLayout& m, Point cursor, uint32_t rgb, const OverlayFont& font) {
  FillRounded(g, ToGdi(m.panel_rect), 2 * m.panel_corner_radius, m.panel_fill_argb);
  OutlineRounded(g, ToGdi(m.panel_rect), 2 * m.panel_corner_radius, m.panel_outline_argb, 1);
  if (g_overlay.screen_picture != nullptr) {
    gp::GraphicsState saved = g.Save();
    gp::GraphicsPath clip;
    AddRoundedRect(clip, ToGdi(m.zoom_rect), m.zoom_clip_diameter);
    g.SetClip(&clip, gp::CombineModeIntersect);
    g.SetInterpolationMode(gp::InterpolationModeNearestNeighbor);
    g.SetPixelOffsetMode(gp::PixelOffsetModeHalf);
    g.DrawImage(g_overlay.screen_picture, ToGdi(m.zoom_rect), static_cast<gp::REAL>(m.source.x),
                static_cast<gp::REAL>(m.source.y), kMagnifierPixels, kMagnifierPixels, gp::UnitPixel);
    g.Restore(saved);
  }
  gp::Pen guide(Argb(m.guide_argb), 1);
  g.DrawLine(&guide, m.zoom_rect.x, m.guide_y, m.zoom_rect.x + m.zoom_rect.width, m.guide_y);
  g.DrawLine(&guide, m.guide_x, m.zoom_rect.y, m.guide_x, m.zoom_rect.y + m.zoom_rect.height);
  gp::Pen cell(Argb(m.cursor_cell_argb), 2);
  g.DrawRectangle(&cell, ToGdi(m.cursor_cell));

  FillRounded(g, ToGdi(m.text_strip), 2 * m.strip_corner_radius, m.panel_fill_argb);
  std::wstring text = PixelReadoutText(rgb, cursor.x, cursor.y);
  gp::StringFormat format;
  format.SetAlignment(gp::StringAlignmentCenter);
  format.SetLineAlignment(gp::StringAlignmentCenter);
  format.SetFormatFlags(gp::StringFormatFlagsNoWrap);
  gp::SolidBrush brush(Argb(m.text_argb));
  UseTextQuality(g);
  g.DrawString(text.c_str(), static_cast<INT>(text.size()), font.get(), ToGdi(m.text_strip), &format, &brush);
}

// Returns a bitmap owned by the session and reused between paints; callers must not delete it. The
// cache key is only the size of the edited image, so a new image with the same dimensions would
// show the old picture if StartCapture and OpenImageOverlay did not release the thumbnail first.
gp::Bitmap* NavigatorThumbnail(ImageSize size) {
  OverlaySession& o = g_overlay;
  if (o.navigator_thumbnail != nullptr && o.navigator_thumbnail_for.width == o.edit_image.Width() &&
      o.navigator_thumbnail_for.height == o.edit_image.Height())
    return o.navigator_thumbnail;
  delete o.navigator_thumbnail;
  o.navigator_thumbnail = new gp::Bitmap(size.width, size.height, PixelFormat32bppPARGB);
  {
    // The surrounding block destroys this Graphics before the bitmap is returned, so all scaling
    // is done by the time the bitmap is used as a source.
    gp::Graphics g(o.navigator_thumbnail);
    g.SetInterpolationMode(gp::InterpolationModeHighQualityBicubic);
    g.DrawImage(o.edit_picture, gp::Rect(0, 0, size.width, size.height), 0, 0, o.edit_image.Width(),
                o.edit_image.Height(), gp::UnitPixel);
  }
  // The key records the source image's size, not the thumbnail's, to match the test at the top.
  o.navigator_thumbnail_for = ImageSize{o.edit_image.Width(), o.edit_image.Height()};
  return o.navigator_thumbnail;
}

void DrawNavigator(gp::Graphics& g, const NavigatorLayout& nav) {
  g.SetSmoothingMode(gp::SmoothingModeAntiAlias);
  FillRounded(g, ToGdi(nav.panel), 2 * nav.panel_corner_radius, nav.panel_fill_argb);
  OutlineRounded(g, ToGdi(nav.panel), nav.outline_diameter, nav.outline_argb, nav.outline_pen);
  gp::Bitmap* thumbnail = NavigatorThumbnail(nav.thumbnail_bitmap);
  gp::GraphicsPath rounded;
  AddRoundedRect(rounded, ToGdi(nav.thumbnail), nav.thumbnail_clip_diameter);
  {
    gp::GraphicsState saved = g.Save();
    g.SetClip(&rounded, gp::CombineModeIntersect);
    g.DrawImage(thumbnail, ToGdi(nav.thumbnail));
    gp::SolidBrush veil(Argb(nav.veil_argb));
    g.FillRectangle(&veil, ToGdi(nav.thumbnail));
    g.SetClip(ToGdi(nav.viewport), gp::CombineModeIntersect);
    g.DrawImage(thumbnail, ToGdi(nav.thumbnail));
    g.Restore(saved);
  }
  gp::Pen outline(Argb(nav.thumbnail_outline_argb), 1);
  g.DrawPath(&outline, &rounded);
  // The long image's seams, so a gap shows before it is scrolled into view.
  gp::Pen seam_pen(gp::Color(230, 255, 64, 32), 1.5f);
  for (int seam : g_overlay.long_view.seams) {
    const float y = nav.thumbnail.y + static_cast<float>(seam) * nav.k;
    g.DrawLine(&seam_pen, nav.thumbnail.x, y, nav.thumbnail.x + nav.thumbnail.width, y);
  }
  gp::SolidBrush viewport_fill(Argb(nav.viewport_fill_argb));
  g.FillRectangle(&viewport_fill, ToGdi(nav.viewport));
  gp::Pen viewport_pen(Argb(nav.viewport_outline_argb), nav.viewport_pen);
  g.DrawRectangle(&viewport_pen, ToGdi(nav.viewport));
}

// The editor's canvas (the source image in the view and the visible annotations) and the
// selected annotation's decoration, drawn through the editor's own drawing context on a second
// GDI+ surface over the same back-buffer memory.
// Runs the drawing on a flat-API GDI+ surface over the back-buffer memory (the editor's and the
// toolbar's painters take one), after what the wrapper surface drew has reached the pixels. A
// partial repaint clips it to the recomposed rectangles (`clip`), as the wrapper surface is.
void WithFlatSurface(gp::Graphics& g, PixelView back, const std::vector<Rect>* clip,
                     const std::function<void(gp::GpGraphics*)>& draw) {
  // Both surfaces write to the same memory. Without a synchronous flush, drawing still queued on
  // the wrapper could land on top of what the callback draws.
  g.Flush(gp::FlushIntentionSync);
  gp::GpBitmap* surface = nullptr;
  // The bitmap uses the back buffer's memory directly, with no copy, so that memory must stay
  // alive until the surface is disposed below. If creation fails the callback is not run and the
  // rest of the frame goes on without this piece.
  if (gp::DllExports::GdipCreateBitmapFromScan0(back.width, back.height, static_cast<INT>(back.Stride()),
                                                PixelFormat32bppPARGB, back.pixels, &surface) != gp::Ok)
    return;
  gp::GpGraphics* graphics = nullptr;
  if (gp::DllExports::GdipGetImageGraphicsContext(surface, &graphics) == gp::Ok) {
    gp::DllExports::GdipSetSmoothingMode(graphics, gp::SmoothingModeAntiAlias);
    gp::DllExports::GdipSetPixelOffsetMode(graphics, gp::PixelOffsetModeHalf);
    gp::DllExports::GdipSetTextRenderingHint(graphics, gp::TextRenderingHintAntiAliasGridFit);
    if (clip != nullptr) {
      // A new surface has an unlimited clip, so the first rectangle has to replace it; a union
      // with it would stay unlimited. Later rectangles are added. An empty list would leave
      // drawing unclipped, but Compose starts a partial draw only with at least one rectangle.
      gp::CombineMode mode = gp::CombineModeReplace;
      for (const Rect& r : *clip) {
        gp::DllExports::GdipSetClipRectI(graphics, r.left, r.top, r.Width(), r.Height(), mode);
        mode = gp::CombineModeUnion;
      }
    }
    draw(graphics);
    // Finishes the callback's drawing before control returns to the wrapper surface, so that
    // pieces drawn later land on top. The graphics object goes before the bitmap it draws on.
    gp::DllExports::GdipFlush(graphics, gp::FlushIntentionSync);
    gp::DllExports::GdipDeleteGraphics(graphics);
  }
  gp::DllExports::GdipDisposeImage(surface);
}

// A partial repaint draws only the annotations, decoration and text box whose layers meet the
// recomposed rectangles.
void DrawEditorCanvas(gp::Graphics& g, PixelView back, bool source_in_place, const RedrawFilter& filter) {
  const bool annotations = g_editor.list.visible > 0 || g_editor.pending.in_progress;
  // In capture mode the background already holds the source pixels, so with no annotation,
  // selection or text box there is nothing to add and the second surface is not built. The image
  // modes go on regardless, since their source image is drawn here.
  if (source_in_place && !annotations && g_editor_interaction.selected < 0 && !TextBoxIsOpen()) return;
  WithFlatSurface(g, back, filter.Rects(), [&](gp::GpGraphics* graphics) {
    DrawContext ctx(graphics, &g_editor.view);
    DrawCanvas(ctx, g_editor, !source_in_place, [&](int index) {
      // An index of 0 or more names a stored annotation with its own layer. A negative one stands
      // for the annotation still being drawn, which may be declared as one layer or as a run of
      // segments, so both are asked.
      if (index >= 0) return filter.Needs(kLayerAnnotationFirst + static_cast<uint32_t>(index));
      return filter.Needs(kLayerPendingAnnotation) || filter.NeedsAnyFrom(kLayerPendingSegmentFirst);
    });
    if (g_editor_interaction.selected >= 0 && filter.Needs(kLayerSelection))
      DrawSelection(ctx, g_editor, g_editor_interaction.selected);
    if (filter.Needs(kLayerTextBox)) DrawTextBox(ctx, g_editor);
  });
}

// The toolbar is laid out on every paint of the framed state, from the current tool, so the
// property bar always matches it; it stays on the monitor that holds the frame.
void LayOutToolbar(const Rect& shown) {
  const OverlaySession& o = g_overlay;
  const Rect monitor = FrameMonitor(shown);
  LayoutToolbar(g_toolbar,
                RectF{static_cast<float>(shown.left), static_cast<float>(shown.top), static_cast<float>(shown.Width()),
                      static_cast<float>(shown.Height())},
                o.ui_scale,
                RectF{static_cast<float>(monitor.left), static_cast<float>(monitor.top),
                      static_cast<float>(monitor.Width()), static_cast<float>(monitor.Height())},
                g_tool_style.tool);
}

// Everything the toolbar's pixels depend on: its layout, hover and drop-down state and the style
// it shows. A hover change over a button repaints the toolbar, not the screen.
uint64_t ToolbarStamp() {
  // PlanRepaint sees a change in the toolbar only through this value and the layer's bounds.
  // Anything new that PaintToolbar comes to depend on must be added here too, or a partial repaint
  // will leave the old look on screen.
  const ToolbarState& b = g_toolbar;
  const ToolbarPaintInputs in = CurrentToolbarPaintInputs();
  Stamp stamp;
  stamp.Add(b.d).Add(b.row1).Add(b.row2).Add(b.palette).Add(b.drop_down).Add(b.hover_id).Add(b.hover_entry);
  stamp.Add(static_cast<int32_t>(b.open)).Add(b.scroll).Add(b.entries).Add(b.thumb_drag);
  for (const ToolbarItem& item : b.items) stamp.Add(item.id).Add(item.rect);
  stamp.Add(static_cast<int32_t>(in.tool)).Add(static_cast<uint64_t>(in.colour)).Add(in.size);
  stamp.Add(std::wstring_view(in.face)).Add(static_cast<uint64_t>(in.text_style)).Add(in.option).Add(in.zoom);
  stamp.Add(std::wstring_view(in.emoji)).Add(static_cast<int32_t>(in.icon_style));
  return stamp.Value();
}

// The toolbar's rows and drop-down cast soft shadows up to 4 units below and 1 to the right.
Rect ToolbarPaintBounds(const Rect& rows) {
  // The layer must cover the shadow as well, or remains of it would stay behind when the toolbar
  // moves. With d at 1.5 the unit rounds up to 2, so rows at (100, 50, 400, 90) give (98, 48, 404,
  // 100).
  const int32_t d = static_cast<int32_t>(std::ceil(g_toolbar.d));
  const Rect grown = Inflate(rows, 2);
  return Rect{grown.left, grown.top, grown.right + d, grown.bottom + 4 * d};
}

void DrawToolbar(gp::Graphics& g, PixelView back, const std::vector<Rect>* clip) {
  WithFlatSurface(g, back, clip, [&](gp::GpGraphics* graphics) {
    PaintToolbar(graphics, g_toolbar, CurrentToolbarPaintInputs());
  });
}

// A zero QLB_SELXY may mean either no frame or a frame at the corner (0, 0). QLB_SEL tells them
// apart, because a frame that is not empty has a size above zero.
void PublishFrameProperties(HWND overlay, const Rect& shown) {
  if (shown.Empty()) {
    SetProperty(overlay, L"QLB_SEL", 0);
    SetProperty(overlay, L"QLB_SELXY", 0);
  } else {
    SetProperty(overlay, L"QLB_SEL", PackLowHigh(shown.Width(), shown.Height()));
    SetProperty(overlay, L"QLB_SELXY", PackLowHigh(shown.left, shown.top));
  }
}

// Reads the layout left in g_toolbar, so LayOutToolbar must have run in the same paint;
// PrepareFrame keeps that order.
void PublishEditorProperties(HWND overlay) {
  const RectF bounds = ToolbarBounds(g_toolbar);
  const bool shown = bounds.width > 0;
  SetProperty(overlay, L"QLB_XY", shown ? PackLowHigh(static_cast<int32_t>(bounds.x), static_cast<int32_t>(bounds.y)) : 0);
  // Sizes are rounded to the nearest pixel, while the corner above is cut toward zero: a width of
  // 239.6 is published as 240, but an x of 239.6 as 239.
  SetProperty(overlay, L"QLB_WH",
              shown ? PackLowHigh(static_cast<int32_t>(bounds.width + 0.5f), static_cast<int32_t>(bounds.height + 0.5f)) : 0);
  SetProperty(overlay, L"QLB_CELL", ToolbarCellProperty(g_overlay.ui_scale));
  SetProperty(overlay, L"QLB_TOOL", static_cast<uintptr_t>(g_tool_style.tool));
  // Counts all stored records, not list.visible, which is the count DrawEditorCanvas tests.
  SetProperty(overlay, L"QLB_ANN", g_editor.list.records.size());
  SetProperty(overlay, L"QLB_BAR", shown ? 1 : 0);
}

// A capture is opaque, so its pixels' own alpha is ignored and only the fade applies. The image
// modes add AC_SRC_ALPHA, which expects premultiplied colours; the surfaces over the back buffer
// use the PARGB format for that reason.
BLENDFUNCTION Blend() {
  const OverlaySession& o = g_overlay;
  return BLENDFUNCTION{AC_SRC_OVER, 0, o.fade_alpha,
                       static_cast<BYTE>(o.mode == OverlayMode::kCapture ? 0 : AC_SRC_ALPHA)};
}

// Wine without a compositor blends the constant alpha into the window's pixels when it takes
// them, so an update without pixels leaves the old alpha on screen: there the whole unchanged
// frame is handed over again instead.
bool ConstantAlphaNeedsPixels() {
  // The static runs the lookup once per process. Wine's ntdll exports wine_get_version and the
  // Windows one does not.
  static const bool wine = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

// There an update at alpha 0 leaves every pixel 0 whatever it is handed, so a new window, which
// holds nothing else yet, needs no pixels for it: the fade's first visible step hands the whole
// frame anyway.
bool UpdateChangesNoPixel() {
  const OverlaySession& o = g_overlay;
  return o.fade_alpha == 0 && o.window_blank && ConstantAlphaNeedsPixels();
}

// Hands the back buffer to the layered window: all of it, or only the changed rectangles (one
// update per rectangle, or their bounding box in one), or, when no pixel changed, only the
// window's constant alpha (an update without a source bitmap).
void Present(HWND overlay, RepaintPlan plan) {
  OverlaySession& o = g_overlay;
  BLENDFUNCTION blend = Blend();
  if (!plan.full && plan.rects.empty()) {
    if (o.presented_alpha == o.fade_alpha) return;
  }
  if (UpdateChangesNoPixel()) plan = RepaintPlan{};
  else if (o.presented_alpha != o.fade_alpha && ConstantAlphaNeedsPixels()) plan.full = true;
  if (!plan.full && plan.rects.empty()) {
    UPDATELAYEREDWINDOWINFO info{};
    info.cbSize = sizeof info;
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    if (UpdateLayeredWindowIndirect(overlay, &info)) {
      o.presented_alpha = o.fade_alpha;
      return;
    }
    plan.full = true;  // a system that wants the pixels with every update gets them
  }
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(memory, o.back_buffer.Handle());
  POINT position{o.virtual_screen.left, o.virtual_screen.top};
  SIZE size{o.virtual_screen.Width(), o.virtual_screen.Height()};
  POINT source{0, 0};
  if (plan.full) {
    UpdateLayeredWindow(overlay, screen, &position, &size, memory, &source, 0, &blend, ULW_ALPHA);
  } else {
    UPDATELAYEREDWINDOWINFO info{};
    info.cbSize = sizeof info;
    info.hdcDst = screen;
    info.pptDst = &position;
    info.psize = &size;
    info.hdcSrc = memory;
    info.pptSrc = &source;
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    auto update = [&](const Rect& r) {
      RECT dirty{r.left, r.top, r.right, r.bottom};
      info.prcDirty = &dirty;
      if (!UpdateLayeredWindowIndirect(overlay, &info))
        UpdateLayeredWindow(overlay, screen, &position, &size, memory, &source, 0, &blend, ULW_ALPHA);
    };
    if (o.present_each_rect) {
      for (const Rect& r : plan.rects) update(r);
    } else {
      update(BoundingBox(plan.rects));
    }
  }
  o.presented_alpha = o.fade_alpha;
  if (o.fade_alpha != 0) o.window_blank = false;
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

struct Frame {
  OverlayFrameContent content;
  std::vector<int> seam_rows;  // long image: overlay rows of the seam marks
  FrameTexts texts;
  Rect shown;
  Rect toolbar;  // empty when not shown
  std::optional<NavigatorLayout> nav;
  bool capture = true;
  HWND window = nullptr;
};

// Draws the frame over a background already composed where it will be seen: every piece on a
// full repaint, else the pieces that meet the (clipped-to) changed rectangles.
// Where a long image has a seam (the view jumped past the region and page rows are missing),
// a thin dashed line across the view tells the user; it is drawn by the overlay only, so the
// copied, saved or pinned image stays as captured.
void DrawSeamMarks(gp::Graphics& g, const Frame& f) {
  if (f.seam_rows.empty()) return;
  const float s = static_cast<float>(f.content.s);
  gp::Pen pen(gp::Color(230, 255, 64, 32), 2.0f * s);
  pen.SetDashStyle(gp::DashStyleDash);
  for (int row : f.seam_rows) {
    const float y = static_cast<float>(row);
    g.DrawLine(&pen, static_cast<float>(f.shown.left), y, static_cast<float>(f.shown.right), y);
  }
}

void DrawFrame(gp::Graphics& g, PixelView target, Frame& f, const RedrawFilter& filter) {
  const OverlayFrameContent& c = f.content;
  g.SetSmoothingMode(gp::SmoothingModeAntiAlias);
  if (c.guide_cursor)
    DrawGuideLines(g, *c.guide_cursor, filter.Needs(kLayerGuideHorizontal), filter.Needs(kLayerGuideVertical));
  if (!f.shown.Empty()) {
    DrawEditorCanvas(g, target, f.capture, filter);  // capture mode: the compose copied the frozen pixels
    DrawSeamMarks(g, f);
    if (g_overlay.mode != OverlayMode::kPinEdit) {
      DrawCaptureFrame(g, c, f.texts, filter);
    } else {
      PaintEditedPinLook(f.window, g, target, f.shown, c.s);
    }
  }
  if (!f.toolbar.Empty() && filter.Needs(kLayerToolbar)) DrawToolbar(g, target, filter.Rects());
  if (f.nav) DrawNavigator(g, *f.nav);
  if (c.magnifier && f.texts.readout_font && filter.Needs(kLayerMagnifier))
    DrawMagnifier(g, *c.magnifier, c.magnifier_cursor, c.magnifier_rgb, *f.texts.readout_font);
  g.Flush(gp::FlushIntentionSync);
}

// Uses the same three settings as WithFlatSurface, so shapes and text drawn through either surface
// line up and look alike.
void UseOverlayQuality(gp::Graphics& g) {
  g.SetSmoothingMode(gp::SmoothingModeAntiAlias);
  g.SetPixelOffsetMode(gp::PixelOffsetModeHalf);
  g.SetTextRenderingHint(gp::TextRenderingHintAntiAliasGridFit);
}

// Works out what this paint shows, sets the editor's view for it and publishes the "QLB_*"
// properties.
void PrepareFrame(HWND overlay, gp::Graphics& g, Frame& f) {
  OverlaySession& o = g_overlay;
  const double s = o.ui_scale;
  f.capture = o.mode == OverlayMode::kCapture;
  f.window = overlay;
  ShownFrameInputs frame_in{o.mode, o.state, o.dragging, o.selection, o.press_point, o.cursor,
                            o.detection.has_candidates, CurrentCandidateRect(o.detection), o.virtual_screen};
  f.shown = ShownFrameRect(frame_in);
  PublishFrameProperties(overlay, f.shown);

  OverlayFrameContent& c = f.content;
  c.width = o.virtual_screen.Width();
  c.height = o.virtual_screen.Height();
  c.s = s;
  if (f.capture) c.bright = f.shown;

  Point cursor = ToOverlay(o.cursor);
  PaintExtrasInputs extras_in;
  extras_in.mode = o.mode;
  extras_in.state = o.state;
  extras_in.cursor = o.cursor;
  extras_in.frame_handle_drag = o.handle_drag != 0;
  extras_in.cursor_frame_hit = FrameHitTest(o.cursor, o.selection, s);
  // The editor's state: a selected or dragged annotation and a text box resize hide the magnifier.
  FillEditorPaintExtras(extras_in, g_editor.drag, g_editor_interaction.selected,
                        TextBoxIsOpen() && g_text_box.resize_handle != 0);
  PaintExtras extras = DecidePaintExtras(extras_in);
  if (extras.guide_lines) c.guide_cursor = cursor;

  if (!f.shown.Empty()) {
    ImageSize edit{o.edit_image.Width(), o.edit_image.Height()};
    CanvasMapping mapping = CanvasMappingFor(o.mode, f.shown, edit, o.long_view.zoom, o.long_view.scroll);
    SetView(g_editor.view, ViewRectF{static_cast<float>(mapping.view.left), static_cast<float>(mapping.view.top),
                                      static_cast<float>(mapping.view.Width()), static_cast<float>(mapping.view.Height())},
            static_cast<float>(mapping.scale), mapping.origin.x, mapping.origin.y, mapping.source.width,
            mapping.source.height);
    if (mapping.scrollable) SetPan(g_editor.view, mapping.pan.x, mapping.pan.y);
    o.long_view.scrollable = o.mode == OverlayMode::kLongImage && mapping.scrollable;
    o.long_view.view = ImageSize{mapping.view.Width(), mapping.view.Height()};
    if (o.mode == OverlayMode::kLongImage) f.seam_rows = SeamMarkRows(mapping, o.long_view.seams);
    if (o.mode != OverlayMode::kPinEdit) {
      c.frame = f.shown;
      c.frame_options = FrameOptionsFor(o.state);
      LayOutFrameTexts(g, c, f.texts);
    }
  }

  if (o.state == FramingState::kFramed) {
    LayOutToolbar(f.shown);
    // Both rows, and the open drop-down list, which hangs outside them.
    f.toolbar = RectUnion(Enclosing(ToolbarBounds(g_toolbar)), Enclosing(g_toolbar.drop_down));
    PublishEditorProperties(overlay);
  }

  if (o.state == FramingState::kFramed && o.long_view.scrollable)
    f.nav = LayoutNavigator(f.shown, ImageSize{o.edit_image.Width(), o.edit_image.Height()}, o.long_view.zoom,
                            o.long_view.scroll, s, c.width, c.height);
  if (f.nav) {
    SetProperty(overlay, L"QLB_MINI", PackLowHigh(static_cast<int32_t>(f.nav->panel.x), static_cast<int32_t>(f.nav->panel.y)));
    SetProperty(overlay, L"QLB_MINISZ",
                PackLowHigh(static_cast<int32_t>(f.nav->panel.width), static_cast<int32_t>(f.nav->panel.height)));
  } else {
    SetProperty(overlay, L"QLB_MINI", 0);
    SetProperty(overlay, L"QLB_MINISZ", 0);
  }

  // Tests find the first visible seam mark here (0: none).
  SetProperty(overlay, L"QLB_SEAM", f.seam_rows.empty() ? 0 : static_cast<uint32_t>(f.seam_rows.front()));

  if (extras.magnifier) {
    // The readout is measured in the font here, so its strip holds every digit, and the lens
    // keeps off the size label.
    const uint32_t rgb = PixelColourAt(o.screen_image.View(), cursor.x, cursor.y).value_or(0);
    f.texts.readout_font.emplace(FamilyInstalled(L"Consolas") ? L"Consolas" : kOverlayFace, MagnifierFontPx(s));
    const gp::SizeF text = MeasureOverlayText(g, PixelReadoutText(rgb, cursor.x, cursor.y), *f.texts.readout_font);
    std::optional<RectF> label;
    if (c.size_label) label = c.size_label->background;
    c.magnifier = LayoutMagnifier(cursor, c.width, c.height, MonitorNearestPoint(OverlayMonitors(), cursor, WholeOverlay()),
                                  s, {text.Width, text.Height}, label);
  }
  if (c.magnifier) {
    c.magnifier_cursor = cursor;
    c.magnifier_rgb = PixelColourAt(o.screen_image.View(), cursor.x, cursor.y).value_or(0);
    SetProperty(overlay, L"QLB_PIX", c.magnifier_rgb);
  } else {
    SetProperty(overlay, L"QLB_PIX", 0);
  }
}

void ComposeBackground(PixelView target, const Frame& f, const RepaintPlan& plan) {
  OverlaySession& o = g_overlay;
  if (!f.capture) {
    ClearPixels(target);
  } else if (plan.full) {
    ComposeCaptureBackground(target, o.screen_image.View(), f.shown);
  } else {
    for (const Rect& r : plan.rects)
      ComposeCaptureBackgroundIn(target, o.screen_image.View(), f.shown, r);
  }
}

// Composes the frame into `target` (the back buffer, or a test's second buffer), fully or only
// inside the plan's rectangles.
void Compose(HWND overlay, PixelView target, const RepaintPlan& plan, Frame& f) {
  // Wraps the target's memory without copying it, so `target` must outlive this call's drawing.
  gp::Bitmap surface(target.width, target.height, static_cast<INT>(target.Stride()), PixelFormat32bppPARGB,
                     target.pixels);
  gp::Graphics g(&surface);
  UseOverlayQuality(g);
  PrepareFrame(overlay, g, f);
  PaintLayers& layers = g_overlay.paint_layers;
  // After the swap in PaintOverlay this list holds the layers of an older paint, so it is emptied
  // before the new ones are added.
  layers.clear();
  DeclareOverlayLayers(f.content, layers);
  if (!f.toolbar.Empty()) layers.push_back(PaintLayer{kLayerToolbar, ToolbarPaintBounds(f.toolbar), ToolbarStamp(), false});
  // The image modes (long image, pin edit) repaint in full: their canvas is the whole view, and a
  // pan or zoom moves every pixel of it.
  if (f.capture && !f.shown.Empty())
    DeclareEditorLayers(g_editor, g_tool_style, g_editor_interaction.selected, CurrentTextBoxLook(g_editor), layers);
  RepaintPlan decided = plan;
  // Compares the new layers with those recorded for the back buffer. A plan that already asks for
  // everything skips this, which lets the pixel comparison draw a full frame into another buffer.
  if (!plan.full) decided = PlanRepaint(g_overlay.paint_record, layers, Rect{0, 0, target.width, target.height}, !f.capture);
  ComposeBackground(target, f, decided);
  if (decided.full) {
    DrawFrame(g, target, f, RedrawFilter(layers, nullptr));
  } else if (!decided.rects.empty()) {
    // Starts from an empty rectangle because a default GDI+ region is infinite, and adding
    // rectangles to that would clip nothing.
    gp::Region clip(gp::Rect(0, 0, 0, 0));
    for (const Rect& r : decided.rects) clip.Union(gp::Rect(r.left, r.top, r.Width(), r.Height()));
    g.SetClip(&clip);
    // When no rectangle changed, neither branch draws; Present may still send a new fade alpha.
    DrawFrame(g, target, f, RedrawFilter(layers, &decided.rects));
  }
  g_overlay.last_plan = decided;
}

}  // namespace

// The order matters: Compose reads the old record and leaves its plan in last_plan, Present sends
// that plan, and only then does the record change to describe the new pixels.
void PaintOverlay(HWND overlay) {
  OverlaySession& o = g_overlay;
  if (!o.back_buffer.Valid() || overlay == nullptr) return;
  Frame f;
  Compose(overlay, o.back_buffer.View(), RepaintPlan{}, f);
  Present(overlay, o.last_plan);
  // What the back buffer now holds; a frame of an image mode is followed by a full paint.
  o.paint_record.valid = f.capture;
  o.paint_record.surface = Rect{0, 0, o.back_buffer.Width(), o.back_buffer.Height()};
  // Swapping gives the new layers to the record and hands the old list's storage back for the next
  // Compose to refill.
  std::swap(o.paint_record.layers, o.paint_layers);
}

// Call this when the back buffer or the window no longer matches the record. The next capture
// paint sets the flag again.
void InvalidateOverlayPaint() { g_overlay.paint_record.valid = false; }

// Checks partial repainting by drawing the same state in full into a second buffer and comparing
// the two. Returns 0 when there is no back buffer, and SIZE_MAX when the second buffer cannot be
// created, so that failure is not taken for a match.
size_t CountPixelsUnlikeAFullRepaint(HWND overlay) {
  OverlaySession& o = g_overlay;
  if (!o.back_buffer.Valid()) return 0;
  DibImage full;
  if (!full.Create(o.back_buffer.Width(), o.back_buffer.Height())) return SIZE_MAX;
  // The comparison must not disturb the record of what the back buffer holds.
  PaintRecord record = o.paint_record;
  RepaintPlan last = o.last_plan;
  Frame f;
  RepaintPlan everything;
  everything.full = true;
  // Compose also lays out the toolbar, sets the view and publishes the window properties again,
  // from the same state as a normal paint. Of what it overwrites, the record and the last plan are
  // put back below.
  Compose(overlay, full.View(), everything, f);
  o.paint_record = record;
  o.last_plan = last;
  const uint32_t* a = reinterpret_cast<const uint32_t*>(full.View().pixels);
  const uint32_t* b = reinterpret_cast<const uint32_t*>(o.back_buffer.View().pixels);
  size_t count = static_cast<size_t>(full.Width()) * static_cast<size_t>(full.Height());
  size_t differ = 0;
  Rect box;
  // Treats the pixels as one run of 32-bit values with no gap between rows and compares all four
  // bytes, alpha included. In a buffer 1920 wide, index 3845 is x = 5, y = 2.
  for (size_t i = 0; i < count; ++i) {
    if (a[i] == b[i]) continue;
    ++differ;
    const int32_t x = static_cast<int32_t>(i % static_cast<size_t>(full.Width()));
    const int32_t y = static_cast<int32_t>(i / static_cast<size_t>(full.Width()));
    // Right and bottom are exclusive, so a single pixel is a rectangle one wide and one high, and
    // the union grows to enclose all differing pixels.
    box = RectUnion(box, Rect{x, y, x + 1, y + 1});
  }
  // Where they lie, for the test that asked.
  SetProperty(overlay, L"QLB_UNLIKE_LT", PackLowHigh(box.left, box.top));
  SetProperty(overlay, L"QLB_UNLIKE_RB", PackLowHigh(box.right, box.bottom));
  return differ;
}
