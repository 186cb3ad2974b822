/*
 * Paints a hint pill into a memory bitmap the size of the client area, then copies it to the
 * window in one blit. The font comes from the caller and is only selected here, never deleted.
 */
#include "app/hint_pill.h"

namespace {

// COLORREF holds blue, green, red from the high byte down: this is red 0x1A, green 0x1E, blue
// 0x24.
constexpr COLORREF kPillFill = 0x241E1A;
constexpr COLORREF kPillText = 0xF8F3EE;

void FillWith(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

}  // namespace

HFONT CreateHintPillFont() {
  // A negative height asks for 14 units of character height, without internal leading.
  return CreateFontW(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Microsoft YaHei");
}

void PaintHintPill(HWND window, const HintPillLook& look, HFONT font, const wchar_t* text) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP buffer = CreateCompatibleBitmap(dc, client.right, client.bottom);
  HGDIOBJ old_bitmap = SelectObject(memory, buffer);
  FillWith(memory, client, kPillFill);
  FillWith(memory, RECT{0, 0, look.bar_width, client.bottom}, look.bar);
  HGDIOBJ old_font = SelectObject(memory, font);
  SetTextColor(memory, kPillText);
  SetBkMode(memory, TRANSPARENT);
  RECT text_rect{look.text_left, 0, client.right - 10, client.bottom};
  DrawTextW(memory, text, -1, &text_rect, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  SelectObject(memory, old_font);
  BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
  // A bitmap still selected into a device context cannot be deleted, so the old one goes back
  // first.
  SelectObject(memory, old_bitmap);
  DeleteObject(buffer);
  DeleteDC(memory);
  EndPaint(window, &paint);
}
