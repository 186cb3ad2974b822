#include "overlay/overlay_paint.h"

#include <gdiplus.h>

#include <functional>
#include <string>

#include "app/translation.h"
#include "editor/text_box.h"
#include "editor/annotation_render.h"
#include "editor/canvas_view.h"
#include "editor/draw_context.h"
#include "editor/editor_interaction.h"
#include "editor/editor_state.h"
#include "editor/toolbar_layout.h"
#include "editor/toolbar_paint.h"
#include "overlay/overlay_pixels.h"
#include "overlay/toolbar_routes.h"
#include "overlay/overlay_session.h"
#include "overlay/paint_geometry.h"

namespace {

namespace gp = Gdiplus;

gp::RectF ToGdi(const RectF& r) { return gp::RectF(r.x, r.y, r.width, r.height); }
gp::Color Argb(uint32_t argb) { return gp::Color(static_cast<gp::ARGB>(argb)); }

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
    logical.lfHeight = -static_cast<LONG>(px + 0.5f);
    logical.lfWeight = (style & gp::FontStyleBold) ? FW_BOLD : FW_NORMAL;
    logical.lfCharSet = DEFAULT_CHARSET;
    logical.lfQuality = ANTIALIASED_QUALITY;
    lstrcpynW(logical.lfFaceName, face, LF_FACESIZE);
    HDC screen = GetDC(nullptr);
    font_ = new gp::Font(screen, &logical);
    ReleaseDC(nullptr, screen);
  }
  ~OverlayFont() { delete font_; }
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

gp::SizeF Measure(gp::Graphics& g, const std::wstring& text, const OverlayFont& font) {
  gp::RectF box;
  g.MeasureString(text.c_str(), static_cast<INT>(text.size()), font.get(), gp::PointF(0, 0), &box);
  return gp::SizeF(box.Width, box.Height);
}

void AddRoundedRect(gp::GraphicsPath& path, const gp::RectF& r, float diameter) {
  float d = std::min({diameter, r.Width, r.Height});
  if (d <= 0) {
    path.AddRectangle(r);
    return;
  }
  path.AddArc(r.X, r.Y, d, d, 180, 90);
  path.AddArc(r.X + r.Width - d, r.Y, d, d, 270, 90);
  path.AddArc(r.X + r.Width - d, r.Y + r.Height - d, d, d, 0, 90);
  path.AddArc(r.X, r.Y + r.Height - d, d, d, 90, 90);
  path.CloseFigure();
}

void FillRounded(gp::Graphics& g, const gp::RectF& r, float diameter, uint32_t argb) {
  gp::GraphicsPath path;
  AddRoundedRect(path, r, diameter);
  gp::SolidBrush brush(Argb(argb));
  g.FillPath(&brush, &path);
}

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

void DrawSizeLabel(gp::Graphics& g, const Rect& frame, double s) {
  std::wstring text = SizeLabelText(frame.Width(), frame.Height(), g_overlay.detection.label);
  OverlayFont font(kOverlayFace, SizeLabelFontPx(s));
  gp::SizeF size = Measure(g, text, font);
  SizeLabelLayout layout = LayoutSizeLabel(frame, size.Width, size.Height, s);
  FillRounded(g, ToGdi(layout.background), layout.corner_diameter, layout.background_argb);
  gp::SolidBrush brush(Argb(layout.text_argb));
  g.DrawString(text.c_str(), static_cast<INT>(text.size()), font.get(),
               gp::PointF(layout.text_origin.x, layout.text_origin.y), &brush);
}

void DrawHintBar(gp::Graphics& g, double s) {
  std::wstring text = Tr(kHintBarSource);
  OverlayFont font(kOverlayFace, HintBarFontPx(s));
  gp::SizeF size = Measure(g, text, font);
  HintBarLayout layout = LayoutHintBar(g_overlay.virtual_screen.Width(), g_overlay.virtual_screen.Height(),
                                       size.Width, size.Height, s);
  FillRounded(g, ToGdi(layout.bar), layout.corner_diameter, layout.bar_argb);
  gp::StringFormat format;
  format.SetLineAlignment(gp::StringAlignmentCenter);
  gp::SolidBrush brush(Argb(layout.text_argb));
  g.DrawString(text.c_str(), static_cast<INT>(text.size()), font.get(), ToGdi(layout.text), &format, &brush);
}

// The frame painter: border and handles crisp, label and hint bar anti-aliased.
void DrawCaptureFrame(gp::Graphics& g, const Rect& frame, const CaptureFrameOptions& options) {
  if (frame.Empty()) return;
  const double s = g_overlay.ui_scale;
  g.SetSmoothingMode(gp::SmoothingModeNone);
  for (const FrameStroke& stroke : FrameBorderStrokes(frame, options.thick, s)) {
    gp::Pen pen(Argb(stroke.argb), stroke.pen_width);
    if (stroke.round_joins) pen.SetLineJoin(gp::LineJoinRound);
    g.DrawRectangle(&pen, ToGdi(stroke.rect));
  }
  if (options.handles) {
    gp::SolidBrush fill(Argb(kHandleFillArgb));
    gp::Pen outline(Argb(kHandleOutlineArgb), 1);
    for (const RectF& square : FrameHandleSquares(frame, s)) {
      g.FillRectangle(&fill, ToGdi(square));
      g.DrawRectangle(&outline, ToGdi(square));
    }
  }
  UseTextQuality(g);
  if (options.size_label) DrawSizeLabel(g, frame, s);
  if (options.hint_bar) DrawHintBar(g, s);
}

void DrawGuideLines(gp::Graphics& g, Point cursor) {
  GuideLinesLayout lines = GuideLines(cursor);
  gp::Pen pen(Argb(lines.argb), lines.pen_width);
  gp::REAL dashes[] = {lines.dash, lines.dash};
  pen.SetDashPattern(dashes, 2);
  float w = static_cast<float>(g_overlay.virtual_screen.Width());
  float h = static_cast<float>(g_overlay.virtual_screen.Height());
  g.DrawLine(&pen, 0.0f, lines.horizontal_y, w, lines.horizontal_y);
  g.DrawLine(&pen, lines.vertical_x, 0.0f, lines.vertical_x, h);
}

void DrawMagnifier(gp::Graphics& g, const MagnifierLayout& m, Point cursor, uint32_t rgb) {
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
  OverlayFont font(FamilyInstalled(L"Consolas") ? L"Consolas" : kOverlayFace, m.font_px);
  gp::StringFormat format;
  format.SetAlignment(gp::StringAlignmentCenter);
  format.SetLineAlignment(gp::StringAlignmentCenter);
  format.SetFormatFlags(gp::StringFormatFlagsNoWrap);
  gp::SolidBrush brush(Argb(m.text_argb));
  UseTextQuality(g);
  g.DrawString(text.c_str(), static_cast<INT>(text.size()), font.get(), ToGdi(m.text_strip), &format, &brush);
}

gp::Bitmap* NavigatorThumbnail(ImageSize size) {
  OverlaySession& o = g_overlay;
  if (o.navigator_thumbnail != nullptr && o.navigator_thumbnail_for.width == o.edit_image.Width() &&
      o.navigator_thumbnail_for.height == o.edit_image.Height())
    return o.navigator_thumbnail;
  delete o.navigator_thumbnail;
  o.navigator_thumbnail = new gp::Bitmap(size.width, size.height, PixelFormat32bppPARGB);
  {
    gp::Graphics g(o.navigator_thumbnail);
    g.SetInterpolationMode(gp::InterpolationModeHighQualityBicubic);
    g.DrawImage(o.edit_picture, gp::Rect(0, 0, size.width, size.height), 0, 0, o.edit_image.Width(),
                o.edit_image.Height(), gp::UnitPixel);
  }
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
  gp::SolidBrush viewport_fill(Argb(nav.viewport_fill_argb));
  g.FillRectangle(&viewport_fill, ToGdi(nav.viewport));
  gp::Pen viewport_pen(Argb(nav.viewport_outline_argb), nav.viewport_pen);
  g.DrawRectangle(&viewport_pen, ToGdi(nav.viewport));
}

// The editor's canvas (the source image in the view and the visible annotations) and the
// selected annotation's decoration, drawn through the editor's own drawing context on a second
// GDI+ surface over the same back-buffer memory.
// Runs the drawing on a flat-API GDI+ surface over the back-buffer memory (the editor's and the
// toolbar's painters take one), after what the wrapper surface drew has reached the pixels.
void WithFlatSurface(gp::Graphics& g, PixelView back, const std::function<void(gp::GpGraphics*)>& draw) {
  g.Flush(gp::FlushIntentionSync);
  gp::GpBitmap* surface = nullptr;
  if (gp::DllExports::GdipCreateBitmapFromScan0(back.width, back.height, static_cast<INT>(back.Stride()),
                                                PixelFormat32bppPARGB, back.pixels, &surface) != gp::Ok)
    return;
  gp::GpGraphics* graphics = nullptr;
  if (gp::DllExports::GdipGetImageGraphicsContext(surface, &graphics) == gp::Ok) {
    gp::DllExports::GdipSetSmoothingMode(graphics, gp::SmoothingModeAntiAlias);
    gp::DllExports::GdipSetPixelOffsetMode(graphics, gp::PixelOffsetModeHalf);
    gp::DllExports::GdipSetTextRenderingHint(graphics, gp::TextRenderingHintAntiAliasGridFit);
    draw(graphics);
    gp::DllExports::GdipFlush(graphics, gp::FlushIntentionSync);
    gp::DllExports::GdipDeleteGraphics(graphics);
  }
  gp::DllExports::GdipDisposeImage(surface);
}

void DrawEditorCanvas(gp::Graphics& g, PixelView back, bool source_in_place) {
  const bool annotations = g_editor.list.visible > 0 || g_editor.pending.in_progress;
  if (source_in_place && !annotations && g_editor_interaction.selected < 0 && !TextBoxIsOpen()) return;
  WithFlatSurface(g, back, [&](gp::GpGraphics* graphics) {
    DrawContext ctx(graphics, &g_editor.view);
    DrawCanvas(ctx, g_editor, !source_in_place);
    if (g_editor_interaction.selected >= 0) DrawSelection(ctx, g_editor, g_editor_interaction.selected);
    DrawTextBox(ctx, g_editor);
  });
}

// The toolbar is laid out on every paint of the framed state, from the current tool, so the
// property bar always matches it.
void DrawToolbar(gp::Graphics& g, PixelView back, const Rect& shown) {
  const OverlaySession& o = g_overlay;
  LayoutToolbar(g_toolbar,
                RectF{static_cast<float>(shown.left), static_cast<float>(shown.top), static_cast<float>(shown.Width()),
                      static_cast<float>(shown.Height())},
                o.ui_scale, static_cast<float>(o.virtual_screen.Width()), static_cast<float>(o.virtual_screen.Height()),
                g_tool_style.tool);
  WithFlatSurface(g, back, [&](gp::GpGraphics* graphics) {
    PaintToolbar(graphics, g_toolbar, CurrentToolbarPaintInputs());
  });
}

void PublishFrameProperties(HWND overlay, const Rect& shown) {
  if (shown.Empty()) {
    SetProperty(overlay, L"QLB_SEL", 0);
    SetProperty(overlay, L"QLB_SELXY", 0);
  } else {
    SetProperty(overlay, L"QLB_SEL", PackLowHigh(shown.Width(), shown.Height()));
    SetProperty(overlay, L"QLB_SELXY", PackLowHigh(shown.left, shown.top));
  }
}

void PublishEditorProperties(HWND overlay) {
  const RectF bounds = ToolbarBounds(g_toolbar);
  const bool shown = bounds.width > 0;
  SetProperty(overlay, L"QLB_XY", shown ? PackLowHigh(static_cast<int32_t>(bounds.x), static_cast<int32_t>(bounds.y)) : 0);
  SetProperty(overlay, L"QLB_WH",
              shown ? PackLowHigh(static_cast<int32_t>(bounds.width + 0.5f), static_cast<int32_t>(bounds.height + 0.5f)) : 0);
  SetProperty(overlay, L"QLB_CELL", ToolbarCellProperty(g_overlay.ui_scale));
  SetProperty(overlay, L"QLB_TOOL", static_cast<uintptr_t>(g_tool_style.tool));
  SetProperty(overlay, L"QLB_ANN", g_editor.list.records.size());
  SetProperty(overlay, L"QLB_BAR", shown ? 1 : 0);
}

void Present(HWND overlay) {
  OverlaySession& o = g_overlay;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(memory, o.back_buffer.Handle());
  POINT position{o.virtual_screen.left, o.virtual_screen.top};
  SIZE size{o.virtual_screen.Width(), o.virtual_screen.Height()};
  POINT source{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, o.fade_alpha,
                      static_cast<BYTE>(o.mode == OverlayMode::kCapture ? 0 : AC_SRC_ALPHA)};
  UpdateLayeredWindow(overlay, screen, &position, &size, memory, &source, 0, &blend, ULW_ALPHA);
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

}  // namespace

void PaintOverlay(HWND overlay) {
  OverlaySession& o = g_overlay;
  if (!o.back_buffer.Valid() || overlay == nullptr) return;
  const double s = o.ui_scale;
  const bool capture = o.mode == OverlayMode::kCapture;

  ShownFrameInputs frame_in{o.mode, o.state, o.dragging, o.selection, o.press_point, o.cursor,
                            o.detection.has_candidates, CurrentCandidateRect(o.detection), o.virtual_screen};
  Rect shown = ShownFrameRect(frame_in);
  if (capture) {
    ComposeCaptureBackground(o.back_buffer.View(), o.dimmed_image.View(), o.screen_image.View(), shown);
  } else {
    ClearPixels(o.back_buffer.View());
  }
  PublishFrameProperties(overlay, shown);

  PixelView back = o.back_buffer.View();
  gp::Bitmap surface(back.width, back.height, static_cast<INT>(back.Stride()), PixelFormat32bppPARGB, back.pixels);
  gp::Graphics g(&surface);
  g.SetSmoothingMode(gp::SmoothingModeAntiAlias);
  g.SetPixelOffsetMode(gp::PixelOffsetModeHalf);
  g.SetTextRenderingHint(gp::TextRenderingHintAntiAliasGridFit);

  Point cursor = ToOverlay(o.cursor);
  PaintExtrasInputs extras_in;
  extras_in.mode = o.mode;
  extras_in.state = o.state;
  extras_in.cursor = o.cursor;
  extras_in.frame_handle_drag = o.handle_drag != 0;
  extras_in.cursor_frame_hit = FrameHitTest(o.cursor, o.selection, s);
  PaintExtras extras = DecidePaintExtras(extras_in);
  if (extras.guide_lines) DrawGuideLines(g, cursor);

  if (!shown.Empty()) {
    ImageSize edit{o.edit_image.Width(), o.edit_image.Height()};
    CanvasMapping mapping = CanvasMappingFor(o.mode, shown, edit, o.long_view.zoom, o.long_view.scroll);
    SetView(g_editor.view, ViewRectF{static_cast<float>(mapping.view.left), static_cast<float>(mapping.view.top),
                                      static_cast<float>(mapping.view.Width()), static_cast<float>(mapping.view.Height())},
            static_cast<float>(mapping.scale), mapping.origin.x, mapping.origin.y, mapping.source.width,
            mapping.source.height);
    if (mapping.scrollable) SetPan(g_editor.view, mapping.pan.x, mapping.pan.y);
    o.long_view.scrollable = o.mode == OverlayMode::kLongImage && mapping.scrollable;
    o.long_view.view = ImageSize{mapping.view.Width(), mapping.view.Height()};
    DrawEditorCanvas(g, back, capture);  // capture mode: the compose copied the frozen pixels
    if (o.mode != OverlayMode::kPinEdit) DrawCaptureFrame(g, shown, FrameOptionsFor(o.state));
  }

  if (o.state == FramingState::kFramed) {
    DrawToolbar(g, back, shown);
    PublishEditorProperties(overlay);
  }

  std::optional<NavigatorLayout> nav;
  if (o.state == FramingState::kFramed && o.long_view.scrollable)
    nav = LayoutNavigator(shown, ImageSize{o.edit_image.Width(), o.edit_image.Height()}, o.long_view.zoom,
                          o.long_view.scroll, s, o.virtual_screen.Width(), o.virtual_screen.Height());
  if (nav) {
    DrawNavigator(g, *nav);
    SetProperty(overlay, L"QLB_MINI", PackLowHigh(static_cast<int32_t>(nav->panel.x), static_cast<int32_t>(nav->panel.y)));
    SetProperty(overlay, L"QLB_MINISZ",
                PackLowHigh(static_cast<int32_t>(nav->panel.width), static_cast<int32_t>(nav->panel.height)));
  } else {
    SetProperty(overlay, L"QLB_MINI", 0);
    SetProperty(overlay, L"QLB_MINISZ", 0);
  }

  std::optional<MagnifierLayout> magnifier;
  if (extras.magnifier) magnifier = LayoutMagnifier(cursor, o.virtual_screen.Width(), o.virtual_screen.Height(), s);
  if (magnifier) {
    uint32_t rgb = PixelColourAt(o.screen_image.View(), cursor.x, cursor.y).value_or(0);
    SetProperty(overlay, L"QLB_PIX", rgb);
    DrawMagnifier(g, *magnifier, cursor, rgb);
  } else {
    SetProperty(overlay, L"QLB_PIX", 0);
  }
  g.Flush(gp::FlushIntentionSync);
  Present(overlay);
}
