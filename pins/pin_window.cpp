/*
 * Runs the pins: layered, topmost windows that each show one image and can be dragged, zoomed,
 * faded, shrunk to a tile, edited or closed. Input handlers change fields of the pin record, and
 * RenderPin turns those fields into pixels: it works out the size, draws the on-screen part into a
 * surface kept between renders and hands that to UpdateLayeredWindow. g_pins holds the live pins,
 * and code that returns from a dialog or menu looks its pointer up there again before using it.
 * Creating, re-editing and closing a pin save the set; moving or zooming one does not.
 */
#include "pins/pin_window.h"

#include <gdiplus.h>
#include <windowsx.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "app/app_state.h"
#include "app/dib_section.h"
#include "app/monitors.h"
#include "app/translation.h"
#include "app/activity.h"
#include "app/notify.h"
#include "output/clipboard_copy.h"
#include "output/png_save_win.h"
#include "output/save_dialog.h"
#include "overlay/dirty_regions.h"  // Stamp
#include "overlay/screen_metrics.h"
#include "pins/pin_files.h"
#include "pins/pin_geometry.h"
#include "pins/pin_surface.h"

namespace gp = Gdiplus;

// Membership is what makes a pin live: CreatePinUnsaved adds a record once its window exists, and
// ClosePin takes it out before freeing it.
std::vector<PinWindow*> g_pins;

namespace {

// Timer ids count per window, so all pins can share these two numbers.
constexpr UINT_PTR kBadgeTimer = 1;
// The drawing surface is kept while renders follow each other (a drag, the wheel) and released
// once the pin has been still this long: the window keeps its own copy of the pixels.
constexpr UINT_PTR kSurfaceTimer = 2;
constexpr UINT kSurfaceKeepMs = 1500;
// Ids start at 1 because TrackPopupMenu returns 0 when the menu is dismissed without a choice.
enum PinMenuId : UINT { kMenuCopy = 1, kMenuSave, kMenuEdit, kMenuTile, kMenuReset, kMenuClose };

// Counts up and is not reused; a pin whose image copy or window fails has already taken its
// number, so gaps are normal.
uint64_t g_next_pin_id = 1;

double UiScale() { return g_app.ui_scale; }

Point CursorPosition() {
  POINT p{};
  GetCursorPos(&p);
  return Point{p.x, p.y};
}

// The outline runs along the pin's edges; only the stretch near the area being drawn is stroked (a path
// around a zoomed pin's whole size is both slow and more than some GDI+ builds can widen).
void StrokeOutline(gp::Graphics& g, const PinWindow* pin, const Rect& part, const Rect& area, float width) {
  const float radius = static_cast<float>(3 * UiScale());
  const Rect box = PinOutlineBox(pin->display, area, radius, width);
  gp::GraphicsPath path;
  // The path is built in surface coordinates, so the shown part's corner is subtracted from the
  // box.
  AddPinRoundedRect(path, static_cast<float>(box.left - part.left), static_cast<float>(box.top - part.top),
                    static_cast<float>(box.Width()), static_cast<float>(box.Height()), radius);
  gp::Pen pen(gp::Color(PinBorderArgb(pin->border_colour)), width);
  pen.SetLineJoin(gp::LineJoinRound);
  g.DrawPath(&pen, &path);
}

// Draws `area` (in the pin's pixels) of the shown part `part`, which sits at the surface's
// top-left. A normal pin draws only the source pixels that reach the area. Coordinates are moved
// by hand rather than by a world transform, which some GDI+ builds cannot stroke paths through.
void DrawPinSurface(gp::Graphics& g, const PinWindow* pin, const Rect& part, const Rect& area) {
  // Wraps pin->pixels without copying them, so they must stay allocated while this object lives.
  // Without alpha, CopyToDib has set each pixel's alpha to 255, where premultiplied and straight
  // colour are the same.
  gp::Bitmap image(pin->width, pin->height, pin->width * 4,
                   pin->has_alpha ? PixelFormat32bppARGB : PixelFormat32bppPARGB, pin->pixels);
  const float dw = static_cast<float>(pin->display.width), dh = static_cast<float>(pin->display.height);
  // Where the pin's own top-left falls on the surface: a part that begins 40 pixels into the pin
  // gives ox = -40.
  const float ox = static_cast<float>(-part.left), oy = static_cast<float>(-part.top);
  if (pin->tile) {
    gp::GraphicsPath clip;
    AddPinRoundedRect(clip, ox, oy, dw, dh, static_cast<float>(3 * UiScale()));
    g.SetClip(&clip);
    TileCrop crop = PinTileCrop(pin->tile_focus, pin->width, pin->height, pin->display.width);
    g.DrawImage(&image, gp::RectF(ox, oy, dw, dh), static_cast<float>(crop.left), static_cast<float>(crop.top),
                crop.side, crop.side, gp::UnitPixel);
    g.ResetClip();
    StrokeOutline(g, pin, part, area, 3);
  } else {
    const PinSourceSpan x = PinSourceSpanFor(area.left, area.right, pin->width, pin->display.width);
    const PinSourceSpan y = PinSourceSpanFor(area.top, area.bottom, pin->height, pin->display.height);
    g.DrawImage(&image,
                gp::RectF(static_cast<float>(x.dest_first) + ox, static_cast<float>(y.dest_first) + oy,
                          static_cast<float>(x.dest_end - x.dest_first), static_cast<float>(y.dest_end - y.dest_first)),
                static_cast<float>(x.first), static_cast<float>(y.first), static_cast<float>(x.end - x.first),
                static_cast<float>(y.end - y.first), gp::UnitPixel);
    if (!pin->has_alpha) StrokeOutline(g, pin, part, area, 2);
  }
  // The badge is 120 wide, so 60 is half of it: on a pin 400 wide it runs from 140 to 260. On a
  // pin 80 wide it would start at -20 and is cut off at both sides.
  if (PinBadgeShowing(pin)) DrawPinBadge(g, pin->display.width * 0.5f - 60 + ox, 8 + oy, pin->badge_text);
}

// Everything a pin's pixels depend on besides where on the screen it is.
uint64_t PinLookStamp(const PinWindow* pin) {
  Stamp stamp;
  stamp.Add(pin->display.width).Add(pin->display.height).Add(static_cast<double>(pin->scale)).Add(pin->tile);
  stamp.Add(pin->tile_focus.x).Add(pin->tile_focus.y).Add(static_cast<uint64_t>(pin->border_colour));
  // The generation tells a re-edited image from the old one even if its new bitmap should land at
  // the same address.
  stamp.Add(pin->has_alpha).Add(UiScale()).Add(pin->image_generation);
  stamp.Add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pin->pixels)));
  const bool badge = PinBadgeShowing(pin);
  stamp.Add(badge);
  // Text counts only while the badge shows; one that has expired but is not yet cleared leaves the
  // stamp alone.
  if (badge) stamp.Add(std::wstring_view(pin->badge_text));
  return stamp.Value() | 1;  // never 0, which means "nothing held"
}

// The surface for a shown part of `size`: the one kept from the last render while the part fits
// in it and fills at least half of it (a drag at a screen edge changes the part's size by a pixel
// at a time), else a new one of exactly that size. False when it cannot be made; the window then
// keeps its previous picture.
bool EnsurePinSurface(PinWindow* pin, ImageSize size) {
  const ImageSize have = pin->surface_size;
  if (pin->surface != nullptr && PinSurfaceFits(have, size)) return true;
  uint8_t* bits = nullptr;
  HBITMAP made = CreateTopDown32Dib(size.width, size.height, &bits);
  if (made == nullptr) return false;
  // The old surface goes only once its successor exists, so a failed allocation leaves the pin
  // with what it had.
  if (pin->surface != nullptr) DeleteObject(pin->surface);
  pin->surface = made;
  pin->surface_pixels = bits;
  pin->surface_size = size;
  // The new bits hold nothing of the pin yet; a zero look makes DrawPinPart draw the whole part.
  pin->surface_look = 0;
  return true;
}

// Brings the surface to `part`: when only the position changed since the last render, the
// pixels both parts show move within the surface and only what came into view is drawn.
void DrawPinPart(PinWindow* pin, const Rect& part) {
  const uint64_t look = PinLookStamp(pin);
  // Rows are as far apart as the surface is wide, not the part: a kept surface may be larger than
  // the part now shown in its top-left corner.
  const size_t stride = static_cast<size_t>(pin->surface_size.width) * 4;
  std::vector<Rect> fresh{part};
  if (pin->surface_look == look) {
    PinPartReuse reuse = PlanPinPartReuse(pin->surface_part, part);
    const Rect& k = reuse.kept;
    if (k.Width() > 0) {
      // Both rectangles are in the pin's pixels and are shifted by their own part's corner. With a
      // pin wider than the screen, old part {500,0,2420,1000} and new part {510,0,2430,1000}, the
      // surface block {10,0,1920,1000} moves to (0,0) and only {2420,0,2430,1000} is drawn.
      MovePixelBlock(pin->surface_pixels, stride,
                     Rect{k.left - pin->surface_part.left, k.top - pin->surface_part.top,
                          k.right - pin->surface_part.left, k.bottom - pin->surface_part.top},
                     Point{k.left - part.left, k.top - part.top});
    }
    fresh = std::move(reuse.fresh);
  }
  // Recorded even when nothing needs drawing, since the next render measures its move from this
  // part and look.
  pin->surface_part = part;
  pin->surface_look = look;
  // The usual case for a drag well inside the screen: the part stays the same, so only the window
  // moves.
  if (fresh.empty()) return;
  gp::Bitmap surface(part.Width(), part.Height(), static_cast<INT>(stride), PixelFormat32bppPARGB,
                     pin->surface_pixels);
  gp::Graphics g(&surface);
  g.SetSmoothingMode(gp::SmoothingModeAntiAlias);
  g.SetInterpolationMode(gp::InterpolationModeHighQualityBicubic);
  // With the half offset, GDI+ maps pixels by their edges rather than their centres; otherwise an
  // enlarged image would sit shifted by part of a source pixel.
  g.SetPixelOffsetMode(gp::PixelOffsetModeHalf);
  g.SetTextRenderingHint(gp::TextRenderingHintAntiAliasGridFit);
  for (const Rect& area : fresh) {
    const Rect at{area.left - part.left, area.top - part.top, area.right - part.left, area.bottom - part.top};
    // GDI+ blends onto what is already there, so the strip is emptied first; translucent pixels
    // and smoothed edges would otherwise mix with the previous picture.
    for (int32_t row = at.top; row < at.bottom; ++row)
      std::fill_n(pin->surface_pixels + static_cast<size_t>(row) * stride + static_cast<size_t>(at.left) * 4,
                  static_cast<size_t>(at.Width()) * 4, uint8_t{0});
    g.SetClip(gp::Rect(at.left, at.top, at.Width(), at.Height()));
    DrawPinSurface(g, pin, part, area);
  }
  // GDI reads these bits next, through UpdateLayeredWindow, so pending GDI+ drawing has to be
  // finished by then.
  g.Flush(gp::FlushIntentionSync);
}

// Sets text and times only; the caller has to follow with RenderPin. Calling it again restarts the
// same timer, so a run of wheel steps does not lose its badge halfway.
void ShowBadge(PinWindow* pin, const std::wstring& text) {
  swprintf(pin->badge_text, 48, L"%ls", text.c_str());
  pin->badge_deadline = GetTickCount() + kPinBadgeMs;
  SetTimer(pin->window, kBadgeTimer, kPinBadgeTimerMs, nullptr);
}

// Clearing size and look together makes the next render allocate a surface and draw in full.
// Calling it again without a surface changes nothing.
void ReleasePinSurface(PinWindow* pin) {
  if (pin->surface != nullptr) DeleteObject(pin->surface);
  pin->surface = nullptr;
  pin->surface_pixels = nullptr;
  pin->surface_size = ImageSize{};
  pin->surface_look = 0;
}

// Frees the record and what it owns, but not the window or the entry in g_pins, which the caller
// must have dealt with. It also takes half-built pins, hence the null checks. pin->pixels needs no
// release: it points into the memory of pin->image.
void FreePin(PinWindow* pin) {
  if (pin->image != nullptr) DeleteObject(pin->image);
  if (pin->clean_image != nullptr) DeleteObject(pin->clean_image);
  ReleasePinSurface(pin);
  FreeSnapshot(pin->annotations);
  delete pin;
}

void RegisterPinClass();

void CopyPin(PinWindow* pin) { CopyBitmapToClipboard(pin->image, pin->width, pin->height); }

void SavePinAsPng(PinWindow* pin) {
  std::wstring path;
  bool asked = false;
  {
    ActivityScope saving(Activity::kPinSave);
    asked = AskSavePath(pin->window, path);
  }
  if (!asked) return;
  // The dialog runs a message loop, in which the pin can be closed and its record freed, so the
  // pointer is checked again before its image is read.
  if (!IsLivePin(pin)) return;
  bool saved = SaveBitmapAsPng(pin->image, path.c_str());
  ShowBalloon(saved ? Tr(L"已保存") : Tr(L"保存失败"), path.c_str(), saved ? kBalloonInfo : kBalloonWarning);
}

// The editor belongs to the capture overlay, above the pins: the shell carries the request out
// once it has asked what else is running.
void RequestPinEdit(PinWindow* pin) { PostShellRequest(Request::kPinEdit, static_cast<LPARAM>(pin->id)); }

void ShowPinMenu(PinWindow* pin) {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  AppendMenuW(menu, MF_STRING, kMenuCopy, Tr(L"复制到剪贴板"));
  AppendMenuW(menu, MF_STRING, kMenuSave, Tr(L"保存为 PNG"));
  AppendMenuW(menu, MF_STRING, kMenuEdit, Tr(L"编辑标注"));
  AppendMenuW(menu, MF_STRING, kMenuTile, pin->tile ? Tr(L"展开") : Tr(L"缩小成方块"));
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kMenuReset, Tr(L"还原 100%"));
  AppendMenuW(menu, MF_STRING, kMenuClose, Tr(L"关闭"));
  Point at = CursorPosition();
  HWND owner = pin->window;
  // Blocks in the menu's own message loop until a choice is made. Timers and close requests still
  // reach the pin meanwhile, so the pointer is looked up again before the command is carried out.
  UINT command = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr));
  DestroyMenu(menu);
  if (!IsLivePin(pin)) return;
  switch (command) {
    case kMenuCopy: CopyPin(pin); break;
    case kMenuSave: SavePinAsPng(pin); break;
    case kMenuEdit: RequestPinEdit(pin); break;
    case kMenuTile: TogglePinTile(pin); break;
    case kMenuReset: ResetPinTo100(pin); break;
    case kMenuClose: ClosePin(pin); break;
    default: break;
  }
}

// ClosePin frees the record, so a caller must not touch the pin after this returns.
void OnPinKey(PinWindow* pin, WPARAM vk) {
  switch (vk) {
    case VK_ESCAPE:
    case VK_DELETE:
      ClosePin(pin);
      break;
    case VK_RETURN:
    case VK_F2:
      RequestPinEdit(pin);
      break;
    case VK_SPACE:
      // Space leaves a tile alone, while Enter and F2 open the editor in either form.
      if (!pin->tile) RequestPinEdit(pin);
      break;
    default:
      break;
  }
}

// Without Ctrl the wheel zooms with the pointer as anchor. A tile ignores that, since SetPinScale
// refuses tiles, but its opacity can still be changed.
void OnPinWheel(PinWindow* pin, int delta, bool ctrl) {
  if (ctrl) {
    SetPinOpacity(pin, PinOpacityAfterWheel(pin->opacity, delta));
  } else {
    SetPinScale(pin, PinScaleAfterWheel(pin->scale, delta), CursorPosition());
  }
}

void OnMiddleButton(PinWindow* pin) {
  // Expanding has to come first because SetPinScale does nothing on a tile; it also refreshes
  // pin->display, so the centre taken next is that of the expanded pin.
  if (pin->tile) TogglePinTile(pin);
  SetPinScale(pin, 1.0f, CentreOf(pin->position, pin->display));
}

LRESULT CALLBACK PinWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* pin = reinterpret_cast<PinWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages sent while CreateWindowExW is still running arrive before the pointer is stored and
  // get default handling. So do those of a pin that ClosePin has already taken off the list.
  if (pin == nullptr || !IsLivePin(pin)) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    case WM_LBUTTONDOWN:
      SetCapture(window);
      pin->dragging = true;
      pin->drag_point = MessageCursorPosition();
      SetFocus(window);
      return 0;
    case WM_MOUSEMOVE:
      // A drag ends with its button: a release the pin never saw must not leave it following the
      // pointer.
      if (!(wparam & MK_LBUTTON)) pin->dragging = false;
      if (pin->dragging) {
        Point now = MessageCursorPosition();
        // Windows can send WM_MOUSEMOVE without any motion; such a message costs no render. Each
        // step is measured from the previous point, so drag_point has to advance with the
        // position.
        if (!(now == pin->drag_point)) {
          pin->position = PinDraggedPosition(pin->position, pin->drag_point, now);
          pin->drag_point = now;
          RenderPin(pin);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      pin->dragging = false;
      if (GetCapture() == window) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:  // the capture went elsewhere: the release will not come here
      pin->dragging = false;
      return 0;
    case WM_LBUTTONDBLCLK:
      pin->dragging = false;
      if (GetCapture() == window) ReleaseCapture();
      TogglePinTile(pin);
      return 0;
    case WM_MBUTTONUP:
      OnMiddleButton(pin);
      return 0;
    case WM_MOUSEWHEEL:
      // Ctrl as the wheel event found it, also when the keyboard was elsewhere.
      OnPinWheel(pin, GET_WHEEL_DELTA_WPARAM(wparam),
                 (GET_KEYSTATE_WPARAM(wparam) & MK_CONTROL) != 0 || (GetKeyState(VK_CONTROL) & 0x8000) != 0);
      return 0;
    case WM_RBUTTONUP:
      ShowPinMenu(pin);
      return 0;
    case WM_KEYDOWN:
      OnPinKey(pin, wparam);
      return 0;
    case WM_TIMER:
      if (wparam == kSurfaceTimer && !pin->dragging) {  // a held drag may go on: asked again later
        KillTimer(window, kSurfaceTimer);
        ReleasePinSurface(pin);
      }
      if (wparam == kBadgeTimer) {
        KillTimer(window, kBadgeTimer);
        // Without its text the badge drops out of the look stamp, so this render draws the pin
        // afresh instead of reusing pixels that contain the badge.
        if (pin->badge_text[0] != 0) {
          pin->badge_text[0] = 0;
          pin->badge_deadline = 0;
          RenderPin(pin);
        }
      }
      return 0;
    case WM_PAINT:
      // The system keeps a layered window's picture, so there is nothing to draw; validating only
      // stops Windows from sending WM_PAINT again and again.
      ValidateRect(window, nullptr);
      return 0;
    case WM_CLOSE:
      // Alt+F4, or another program asking: the same close as the pin's own, so it is gone
      // from the saved set too.
      ClosePin(pin);
      return 0;
    case WM_DESTROY:
      // Destroyed from outside while still listed: no record may outlive its window.
      KillTimer(window, kBadgeTimer);
      KillTimer(window, kSurfaceTimer);
      // The window is already being destroyed: its remaining messages go to the default handler,
      // and the null handle keeps ClosePin from calling DestroyWindow on it again.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      pin->window = nullptr;
      ClosePin(pin);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

void RegisterPinClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  // Without this style the second press comes as another WM_LBUTTONDOWN, and the double click that
  // toggles the tile would not arrive.
  c.style = CS_DBLCLKS;
  c.lpfnWndProc = PinWindowProc;
  c.hInstance = g_app.instance;
  c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  c.lpszClassName = L"QUILLET_PIN";
  // A failed registration leaves the flag false, so the next pin tries again.
  registered = RegisterClassExW(&c) != 0;
}


}  // namespace

// Gives the pointer's place when the current message was made, not where it is now. The halves are
// signed, as monitors can lie left of or above the primary one: a low word of 0xFFF6 is x = -10,
// not 65526.
Point MessageCursorPosition() {
  DWORD at = GetMessagePos();
  return Point{static_cast<int16_t>(LOWORD(at)), static_cast<int16_t>(HIWORD(at))};
}

void AddPinRoundedRect(gp::GraphicsPath& path, float x, float y, float w, float h, float radius) {
  // An arc may not be larger than the box: with radius 6 and a box 4 by 50, d is 4 instead of 12
  // and each short end becomes a half circle. With no radius or no size, the plain rectangle is
  // used.
  float d = std::min({2 * radius, w, h});
  if (d <= 0) {
    path.AddRectangle(gp::RectF(x, y, w, h));
    return;
  }
  // The arcs go clockwise from the top-left corner, and GDI+ joins each to the one before with a
  // line, which makes the straight sides.
  path.AddArc(x, y, d, d, 180, 90);
  path.AddArc(x + w - d, y, d, d, 270, 90);
  path.AddArc(x + w - d, y + h - d, d, d, 0, 90);
  path.AddArc(x, y + h - d, d, d, 90, 90);
  path.CloseFigure();
}

bool PinBadgeShowing(const PinWindow* pin) {
  // The signed difference survives the tick counter's return to zero after about 49.7 days: at
  // 0xFFFFFF00 with a deadline of 0x00000100 it is -512, so the badge still shows, where a plain
  // comparison would call it expired.
  return pin->badge_text[0] != 0 && static_cast<int32_t>(GetTickCount() - pin->badge_deadline) < 0;
}

void DrawPinBadge(gp::Graphics& g, float x, float y, const wchar_t* text) {
  gp::RectF box(x, y, 120, 22);
  gp::SolidBrush back(gp::Color(0xBE14181E));
  g.FillRectangle(&back, box);
  gp::FontFamily family(L"Microsoft YaHei");
  gp::Font font(&family, 11, gp::FontStyleBold, gp::UnitPixel);
  if (font.GetLastStatus() != gp::Ok) return;  // no badge text without the font
  gp::StringFormat format;
  format.SetAlignment(gp::StringAlignmentCenter);
  format.SetLineAlignment(gp::StringAlignmentCenter);
  gp::SolidBrush brush(gp::Color(0xFFF0F4F8));
  g.DrawString(text, -1, &font, box, &format, &brush);
}

// Makes a copy that the caller owns; the source stays with whoever passed it. The pixels pointer
// is valid only as long as the bitmap. A null source, a size below 1 or a failed step gives an
// empty result.
PinBitmap CopyToDib(HBITMAP source, int32_t width, int32_t height, bool has_alpha) {
  PinBitmap out;
  if (source == nullptr || width < 1 || height < 1) return out;
  HBITMAP dib = CreateTopDown32Dib(width, height, &out.pixels);
  if (dib == nullptr) return PinBitmap{};
  if (!ReadTopDown32Pixels(source, width, height, out.pixels)) {
    DeleteObject(dib);
    return PinBitmap{};
  }
  if (!has_alpha) {
    auto* p = reinterpret_cast<uint32_t*>(out.pixels);
    // GDI often leaves the alpha byte at 0, which a layered window shows as transparent:
    // 0x00336699 becomes 0xFF336699.
    for (size_t i = 0, n = static_cast<size_t>(width) * static_cast<size_t>(height); i < n; ++i) p[i] |= 0xFF000000u;
  }
  out.bitmap = dib;
  return out;
}

PinWindow* FindPin(uint64_t id) {
  for (PinWindow* pin : g_pins)
    if (pin->id == id) return pin;
  return nullptr;
}

// Compares addresses without reading through the pointer, so it can be asked about a record that
// has already been freed, or about null.
bool IsLivePin(const PinWindow* pin) {
  return pin != nullptr && std::find(g_pins.begin(), g_pins.end(), pin) != g_pins.end();
}

// Passes false for the tile flag, so it gives the expanded size even while the pin is a tile, and
// leaves pin->display alone.
ImageSize PinFullDisplaySize(const PinWindow* pin) {
  return PinDisplaySize(pin->width, pin->height, pin->scale, false, UiScale());
}

void RecomputePinDisplaySize(PinWindow* pin) {
  pin->display = PinDisplaySize(pin->width, pin->height, pin->scale, pin->tile, UiScale());
}

// Takes over the snapshot whatever the outcome: it is freed at once, or moved into the record and
// released by FreePin. The bitmaps are copied and stay the caller's.
PinWindow* CreatePinUnsaved(HBITMAP source, int32_t width, int32_t height, HBITMAP clean_source,
                            SnapshotHandle snapshot, bool has_alpha, std::optional<Point> anchor) {
  if (width < 1 || height < 1 || source == nullptr) {
    FreeSnapshot(snapshot);
    return nullptr;
  }
  RegisterPinClass();
  auto* pin = new PinWindow;
  PinBitmap image = CopyToDib(source, width, height, has_alpha);
  // A missing or failed clean copy does not stop the pin; only the main image is required below.
  PinBitmap clean = CopyToDib(clean_source, width, height, has_alpha);
  pin->image = image.bitmap;
  pin->pixels = image.pixels;
  pin->clean_image = clean.bitmap;
  pin->width = width;
  pin->height = height;
  pin->annotations = std::move(snapshot);
  pin->has_alpha = has_alpha;
  pin->id = g_next_pin_id++;
  if (pin->image == nullptr) {
    FreePin(pin);
    return nullptr;
  }
  std::vector<uint32_t> in_use;
  for (const PinWindow* p : g_pins) in_use.push_back(p->border_colour);
  pin->border_colour = ChoosePinBorderColour(in_use);

  // Pulled inside the monitor at the anchor: the virtual screen's edges can lie where no
  // monitor shows the pin.
  const Point at = anchor ? *anchor : CursorPosition();
  pin->position = PlacePin(at, width, height, MonitorAtPoint(at));
  // Starts hidden, and 8 by 8 is only provisional: UpdateLayeredWindow sets the real place and
  // size in RenderPin, which runs before ShowWindow so that no empty window appears.
  pin->window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"QUILLET_PIN", L"Quillet", WS_POPUP,
                                pin->position.x, pin->position.y, 8, 8, nullptr, nullptr, g_app.instance, nullptr);
  if (pin->window == nullptr) {
    FreePin(pin);
    return nullptr;
  }
  SetWindowLongPtrW(pin->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pin));
  // From here on the window procedure acts on messages, as it needs both the stored pointer and
  // this entry.
  g_pins.push_back(pin);
  RenderPin(pin);
  ShowWindow(pin->window, SW_SHOWNOACTIVATE);
  return pin;
}

PinWindow* CreatePin(HBITMAP source, int32_t width, int32_t height, HBITMAP clean_source, SnapshotHandle snapshot,
                     bool has_alpha, std::optional<Point> anchor) {
  PinWindow* pin = CreatePinUnsaved(source, width, height, clean_source, std::move(snapshot), has_alpha, anchor);
  if (pin != nullptr) SaveAllPins();
  return pin;
}

// Changes to position, scale, opacity, tile form or badge show only after this call. With no size,
// no pixels or no surface it returns early, and the window keeps its last picture and place.
void RenderPin(PinWindow* pin) {
  RecomputePinDisplaySize(pin);
  const ImageSize d = pin->display;
  if (d.width < 1 || d.height < 1 || pin->pixels == nullptr) return;
  const Rect part = PinShownPart(pin->position, d, VirtualScreenFromMetrics(CurrentScreenMetrics()));
  if (!EnsurePinSurface(pin, ImageSize{part.Width(), part.Height()})) return;
  DrawPinPart(pin, part);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(memory, pin->surface);
  // The window covers just the shown part: a pin at x = -300 whose part begins at 300 has its
  // window at 0.
  POINT position{pin->position.x + part.left, pin->position.y + part.top};
  SIZE window_size{part.Width(), part.Height()};
  POINT origin{0, 0};
  // AC_SRC_ALPHA expects premultiplied colour, which is why the surface is drawn as PARGB; the
  // pin's opacity is multiplied in on top.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, pin->opacity, AC_SRC_ALPHA};
  UpdateLayeredWindow(pin->window, screen, &position, &window_size, memory, &origin, 0, &blend, ULW_ALPHA);
  // The surface outlives this DC, and a bitmap cannot be deleted while it is selected into one.
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // Setting the same timer again restarts its count, so the surface is released only after a pause
  // in rendering.
  SetTimer(pin->window, kSurfaceTimer, kSurfaceKeepMs, nullptr);
}

void SetPinScale(PinWindow* pin, float requested, Point anchor) {
  if (!IsLivePin(pin) || pin->tile) return;
  std::optional<PinZoom> zoom = ZoomPinAbout(pin->scale, requested, pin->position, anchor);
  if (!zoom) return;
  pin->scale = zoom->scale;
  pin->position = zoom->position;
  ShowBadge(pin, std::to_wstring(PinZoomPercent(pin->scale)) + L"%");
  RenderPin(pin);
}

void SetPinOpacity(PinWindow* pin, int requested) {
  if (!IsLivePin(pin)) return;
  int opacity = ClampPinOpacity(requested);
  // Compared after clamping, so turning the wheel on at either limit shows no badge and renders
  // nothing.
  if (opacity == pin->opacity) return;
  pin->opacity = static_cast<uint8_t>(opacity);
  wchar_t text[48];
  swprintf(text, 48, Tr(L"透明度 %d%%"), PinOpacityPercent(opacity));
  ShowBadge(pin, text);
  RenderPin(pin);
}

void TogglePinTile(PinWindow* pin) {
  if (!IsLivePin(pin)) return;
  Point point = PinTogglePoint(CursorPosition(), pin->position, pin->display);
  if (!pin->tile) {
    // Has to be worked out before pin->position becomes the tile's, because it relates the point
    // to the expanded pin.
    pin->tile_focus = PinTileFocus(point, pin->position, pin->scale, pin->width, pin->height);
    pin->expanded_position = pin->position;
    pin->has_expanded_position = true;
    pin->tile = true;
    int32_t side = PinTileSide(UiScale());
    pin->position = CentredAt(point, ImageSize{side, side});
    // Kept beside expanded_position so that, on expanding, the tile's present place can be
    // compared with where it was first put.
    pin->tile_position = pin->position;
  } else {
    int32_t side = PinTileSide(UiScale());
    pin->tile = false;
    // The position below depends on the expanded size, so pin->display must be brought up to date
    // first.
    RecomputePinDisplaySize(pin);
    pin->position = ExpandedPinPosition(
        pin->position, pin->has_expanded_position ? std::optional<Point>(pin->tile_position) : std::nullopt,
        pin->has_expanded_position ? std::optional<Point>(pin->expanded_position) : std::nullopt, side,
        pin->display);
  }
  RenderPin(pin);
}

void ResetPinTo100(PinWindow* pin) {
  if (!IsLivePin(pin)) return;
  pin->tile = false;
  // Taken while pin->display still has the old size, so the pin grows or shrinks about its present
  // centre. The tile flag is already off, as SetPinScale would otherwise refuse.
  Point centre = CentreOf(pin->position, pin->display);
  RecomputePinDisplaySize(pin);
  pin->position = CentredAt(centre, pin->display);
  SetPinScale(pin, 1.0f, centre);
  // SetPinScale can return without rendering, yet a tile may just have been expanded.
  RenderPin(pin);
}

void ClosePin(PinWindow* pin) {
  auto at = std::find(g_pins.begin(), g_pins.end(), pin);
  if (at == g_pins.end()) return;
  // Off the list before DestroyWindow, which sends WM_DESTROY at once: the handler then no longer
  // finds the pin and does not close it a second time. Saving comes last, so the set is written
  // without it.
  g_pins.erase(at);
  if (pin->window != nullptr) DestroyWindow(pin->window);
  FreePin(pin);
  SaveAllPins();
}

// Replaces pictures, size and annotations, while position, scale, tile form and border colour
// stay. The snapshot is taken over on success and failure alike; the bitmaps are only copied.
bool UpdatePinFromEditor(PinWindow* pin, HBITMAP flattened, HBITMAP clean, int32_t width, int32_t height,
                         SnapshotHandle snapshot) {
  if (!IsLivePin(pin)) {
    FreeSnapshot(snapshot);
    return false;
  }
  PinBitmap image = width >= 1 && height >= 1 ? CopyToDib(flattened, width, height, pin->has_alpha) : PinBitmap{};
  // Without a separate clean picture, the flattened one serves as both. Both copies exist before
  // anything old is deleted, and a failed first copy leaves this one empty too, so one check
  // covers both.
  PinBitmap new_clean = image.bitmap != nullptr
                            ? CopyToDib(clean != nullptr ? clean : flattened, width, height, pin->has_alpha)
                            : PinBitmap{};
  if (new_clean.bitmap == nullptr) {
    // The pin comes back as it was before the edit, pictures and annotations.
    if (image.bitmap != nullptr) DeleteObject(image.bitmap);
    FreeSnapshot(snapshot);
    RenderPin(pin);
    ShowWindow(pin->window, SW_SHOWNOACTIVATE);
    return false;
  }
  DeleteObject(pin->image);
  pin->image = image.bitmap;
  pin->pixels = image.pixels;
  if (pin->clean_image != nullptr) DeleteObject(pin->clean_image);
  pin->clean_image = new_clean.bitmap;
  pin->width = width;
  pin->height = height;
  FreeSnapshot(pin->annotations);
  pin->annotations = std::move(snapshot);
  // Changes the look stamp, so the next render draws the new image in full.
  ++pin->image_generation;
  ShowWindow(pin->window, SW_SHOWNOACTIVATE);
  RenderPin(pin);
  SaveAllPins();  // a re-edit is kept at once, as a new pin is
  return true;
}
