/*
 * Answers the detection rules' questions from the window manager, the desktop window manager and
 * UI Automation. Each entry point builds a SystemDetectionHost, which holds no data of its own,
 * and hands it to the rules. What outlasts a call is one process-wide "too slow" flag and one UI
 * Automation object per thread. DetectAt also makes the overlay see-through around a query that
 * needs it.
 */
#include "overlay/detection_win.h"

#include <dwmapi.h>
#include <objbase.h>

#include <atomic>

#include "app/app_state.h"
#include "app/translation.h"
#include "overlay/frame_geometry.h"
#include "overlay/screen_metrics.h"
#include "overlay/uia_interfaces.h"

namespace {

HWND AsWindow(WindowId id) { return reinterpret_cast<HWND>(id); }
WindowId AsId(HWND window) { return reinterpret_cast<WindowId>(window); }

// Atomic because the GUI thread and the worker both pass it through DetectAt. Nothing here sets it
// back to false.
std::atomic<bool> g_uia_too_slow{false};

// Each thread that asks UI Automation keeps its own object for its whole life.
struct ThreadUia {
  // Set before the first try, so a failure is final for this thread and later queries don't repeat
  // the attempt.
  bool attempted = false;
  IUIAutomation* automation = nullptr;
  ~ThreadUia() {
    if (automation != nullptr) automation->Release();
  }
};
thread_local ThreadUia t_uia;

bool EnsureThreadUia() {
  if (t_uia.attempted) return t_uia.automation != nullptr;
  t_uia.attempted = true;
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // RPC_E_CHANGED_MODE means COM already runs on this thread in the other apartment model, as on
  // the multithreaded worker; it is still usable, so creation goes on.
  if (FAILED(init) && init != RPC_E_CHANGED_MODE) return false;
  void* automation = nullptr;
  if (FAILED(CoCreateInstance(kClsidCUIAutomation, nullptr, CLSCTX_INPROC_SERVER, kIidIUIAutomation, &automation)))
    return false;
  t_uia.automation = static_cast<IUIAutomation*>(automation);
  return true;
}

class SystemDetectionHost final : public DetectionHost {
 public:
  WindowId DesktopWindow() const override { return AsId(GetDesktopWindow()); }
  WindowId RootWindowAt(Point p) const override {
    HWND at = WindowFromPoint(POINT{p.x, p.y});
    return at == nullptr ? 0 : AsId(GetAncestor(at, GA_ROOT));
  }
  std::vector<WindowId> TopLevelWindows() const override {
    std::vector<WindowId> windows;
    for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) windows.push_back(AsId(w));
    return windows;
  }
  std::wstring ClassName(WindowId window) const override {
    // Room for 63 characters and the NUL; a failed call returns 0 and gives an empty name.
    wchar_t name[64] = {};
    int n = GetClassNameW(AsWindow(window), name, 64);
    return std::wstring(name, n > 0 ? n : 0);
  }
  bool IsVisible(WindowId window) const override { return IsWindowVisible(AsWindow(window)) != FALSE; }
  bool IsMinimised(WindowId window) const override { return IsIconic(AsWindow(window)) != FALSE; }
  Rect WindowRect(WindowId window) const override {
    // Zeroed first, so a window that has gone meanwhile yields an empty rectangle instead of stray
    // values.
    RECT r{};
    GetWindowRect(AsWindow(window), &r);
    return FromWin(r);
  }
  std::optional<Rect> ExtendedFrameBounds(WindowId window) const override {
    RECT r{};
    if (FAILED(DwmGetWindowAttribute(AsWindow(window), DWMWA_EXTENDED_FRAME_BOUNDS, &r, sizeof r)))
      return std::nullopt;
    return FromWin(r);
  }
  WindowId VisibleChildAt(WindowId parent, Point p) const override {
    POINT client{p.x, p.y};
    ScreenToClient(AsWindow(parent), &client);
    // Takes the parent's client coordinates, hence the conversion above. A point over no child
    // returns the parent itself, a point outside it null.
    return AsId(ChildWindowFromPointEx(AsWindow(parent), client, CWP_SKIPINVISIBLE));
  }
  // GA_PARENT leaves owners out, whereas GetParent would return the owner of a popup.
  WindowId Parent(WindowId window) const override { return AsId(GetAncestor(AsWindow(window), GA_PARENT)); }
  bool UiaReady() override { return EnsureThreadUia(); }
  // Needs UiaReady to have returned true on this same thread: the automation pointer is used
  // unchecked.
  std::optional<UiaElementInfo> ElementAt(Point p) override {
    IUIAutomationElement* element = nullptr;
    if (FAILED(t_uia.automation->ElementFromPoint(POINT{p.x, p.y}, &element)) || element == nullptr)
      return std::nullopt;
    UiaElementInfo info;
    RECT bounds{};
    element->get_CurrentBoundingRectangle(&bounds);
    info.bounds = FromWin(bounds);
    element->get_CurrentControlType(&info.control_type);
    BSTR class_name = nullptr;
    if (SUCCEEDED(element->get_CurrentClassName(&class_name)) && class_name != nullptr) {
      // A BSTR carries its own length, so this copies at most 63 characters without searching for
      // a NUL. The string belongs to the caller and is freed below.
      info.class_name.assign(class_name, std::min<size_t>(SysStringLen(class_name), 63));
      SysFreeString(class_name);
    }
    element->Release();
    return info;
  }
  uint64_t NowMs() const override { return GetTickCount64(); }
  const wchar_t* Translate(const wchar_t* source_text) const override { return Tr(source_text); }
};

}  // namespace

bool DetectAt(Point point, HWND see_through, HWND excluded1, HWND excluded2, DetectionResult& result, bool use_uia) {
  // Only a query that will ask UI Automation needs the overlay see-through: each switch is a
  // message to the overlay's thread, and while it lasts a press passes through to the window below.
  bool made_transparent = false;
  // EnsureThreadUia comes last, so a thread that never needs UI Automation never creates the
  // object.
  if (use_uia && see_through != nullptr && !g_uia_too_slow.load() && EnsureThreadUia()) {
    LONG_PTR style = GetWindowLongPtrW(see_through, GWL_EXSTYLE);
    // A window that already has the style is left alone, and made_transparent stays false so the
    // end of the call doesn't strip a style it did not add.
    if (!(style & WS_EX_TRANSPARENT)) {
      SetWindowLongPtrW(see_through, GWL_EXSTYLE, style | WS_EX_TRANSPARENT);
      made_transparent = true;
    }
  }
  SystemDetectionHost host;
  DetectionQuery query{point, AsId(excluded1), AsId(excluded2), use_uia, VirtualScreenAsReported(CurrentScreenMetrics())};
  bool found = DetectAt(host, query, g_uia_too_slow, result);
  if (made_transparent) {
    // Read afresh, so other extended styles changed during the query survive; only the one bit is
    // cleared.
    LONG_PTR style = GetWindowLongPtrW(see_through, GWL_EXSTYLE);
    SetWindowLongPtrW(see_through, GWL_EXSTYLE, style & ~static_cast<LONG_PTR>(WS_EX_TRANSPARENT));
  }
  return found;
}

HWND WindowUnderPressAt(Point point, HWND overlay) {
  SystemDetectionHost host;
  return AsWindow(WindowUnderPress(host, point, AsId(overlay), AsId(g_app.tray_window)));
}

Rect VisibleWindowBounds(HWND window) {
  SystemDetectionHost host;
  return PressWindowBounds(host.WindowRect(AsId(window)), host.ExtendedFrameBounds(AsId(window)));
}
