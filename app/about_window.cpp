/*
 * Shows a small centred window with two lines of text and keeps at most one alive. ShowAboutWindow
 * either brings the existing window forward or builds a new one. The two halves meet in g_about,
 * which is set at creation and cleared by AboutProc on WM_DESTROY, so the next call starts afresh.
 */
#include "app/about_window.h"

#include <windows.h>

#include "app/app_state.h"
#include "app/translation.h"

namespace {

HWND g_about = nullptr;
constexpr int kWidth = 420, kHeight = 150;
constexpr COLORREF kVersionGrey = RGB(110, 110, 110);
constexpr int kVersionLineId = 2;

LRESULT CALLBACK AboutProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_KEYDOWN:
      if (wparam == VK_ESCAPE) DestroyWindow(window);
      return 0;
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wparam);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      if (GetDlgCtrlID(reinterpret_cast<HWND>(lparam)) == kVersionLineId) SetTextColor(dc, kVersionGrey);
      // The returned brush fills the control's background and must match the text background set
      // above. It belongs to the system and is not deleted.
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_DESTROY:
      // No PostQuitMessage here: it would end the message loop of the whole program, not just this
      // window.
      g_about = nullptr;
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void AddLine(HWND parent, int id, const wchar_t* text, int y) {
  HWND line = CreateWindowExW(0, L"STATIC", text, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 24, y, kWidth - 48, 22, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), g_app.instance, nullptr);
  SendMessageW(line, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
}

}  // namespace

void ShowAboutWindow() {
  if (g_about != nullptr) {
    SetForegroundWindow(g_about);
    return;
  }
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = AboutProc;
    cls.hInstance = g_app.instance;
    cls.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.lpszClassName = L"QUILLET_ABOUT";
    // Stays false when registration fails, so the next call tries again.
    registered = RegisterClassExW(&cls) != 0;
  }
  RECT frame{0, 0, kWidth, kHeight};
  const DWORD style = WS_CAPTION | WS_SYSMENU | WS_POPUP;
  // Grows the 420 x 150 client area to the outer size. The left and top edges turn negative, hence
  // the subtractions below.
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  int w = frame.right - frame.left, h = frame.bottom - frame.top;
  int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  g_about = CreateWindowExW(WS_EX_DLGMODALFRAME, L"QUILLET_ABOUT", L"Quillet", style, x, y, w, h, nullptr, nullptr,
                            g_app.instance, nullptr);
  if (g_about == nullptr) return;
  // LR_SHARED leaves the icons to the system, so nothing here destroys them.
  auto icon = [](int size) {
    return reinterpret_cast<LPARAM>(
        LoadImageW(g_app.instance, MAKEINTRESOURCEW(kProgramIconResource), IMAGE_ICON, size, size, LR_SHARED));
  };
  SendMessageW(g_about, WM_SETICON, ICON_BIG, icon(GetSystemMetrics(SM_CXICON)));
  SendMessageW(g_about, WM_SETICON, ICON_SMALL, icon(GetSystemMetrics(SM_CXSMICON)));
  AddLine(g_about, 1, Tr(L"截图 · 长图 · GIF 录屏 · 桌面钉图。"), 40);
  AddLine(g_about, kVersionLineId, L"Quillet 0.1.0", 72);
  ShowWindow(g_about, SW_SHOW);
  SetForegroundWindow(g_about);
  // Esc arrives as WM_KEYDOWN only while this window itself has the focus.
  SetFocus(g_about);
}
