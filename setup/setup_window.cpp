/*
 * Builds the installer window, lays out its controls and turns their clicks into install,
 * uninstall, browse or cancel actions. RunSetupWindow registers the class and creates the window;
 * creation sends WM_CREATE, which makes the fonts and controls, and a message loop then feeds
 * SetupWindowProc. The chosen folder travels from the edit box through OnInstall into g_setup,
 * which also carries the result back, since the return value is 0 after an install and after a
 * cancel alike. Destroying the window frees the fonts and ends the loop.
 */
#include "setup/setup_window.h"

#include <shlobj.h>

#include <string>

#include "setup/install_steps.h"
#include "setup/setup_rules.h"

namespace {

constexpr wchar_t kCaption[] = L"Tarvo Quillet";
constexpr int kWindowWidth = 560, kWindowHeight = 420;

struct SetupWindowFonts {
  HFONT title = nullptr;        // 16, semibold
  HFONT body = nullptr;         // 12, normal
  HFONT check_box = nullptr;    // 13, normal
  HFONT button = nullptr;       // 13, normal
  HFONT main_button = nullptr;  // 13, semibold
};
// Shared by the single window: filled by MakeFonts at WM_CREATE, emptied by DeleteFonts at
// WM_DESTROY.
SetupWindowFonts g_fonts;

// The height is passed negated because CreateFontW reads a negative value as character height and
// a positive one as cell height, which would give smaller letters.
HFONT MakeFont(int pixel_height, int weight) {
  return CreateFontW(-pixel_height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
}

void MakeFonts() {
  g_fonts.title = MakeFont(16, 600);
  g_fonts.body = MakeFont(12, 400);
  g_fonts.check_box = MakeFont(13, 400);
  g_fonts.button = MakeFont(13, 400);
  g_fonts.main_button = MakeFont(13, 600);
}

void DeleteFonts() {
  for (HFONT font : {g_fonts.title, g_fonts.body, g_fonts.check_box, g_fonts.button, g_fonts.main_button})
    if (font != nullptr) DeleteObject(font);
  // Clearing the handles means a second call finds nulls and deletes nothing twice.
  g_fonts = {};
}

// Creates one child control. The control borrows the font, so ownership stays with g_fonts. A null
// font leaves the control with its default one, which suits the etched line, as it shows no text.
void AddControl(HWND parent, const wchar_t* class_name, const wchar_t* text, DWORD style, DWORD ex_style, int id,
                int x, int y, int width, int height, HFONT font) {
  // For a child window the menu parameter carries the control id; going through INT_PTR widens the
  // int to pointer size first.
  HWND control = CreateWindowExW(ex_style, class_name, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (control != nullptr && font != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

// Positions are client pixels, with the right-hand controls measured from w and the bottom row
// from h. The folder box ends at 24 + (w - 138) = w - 114, 6 pixels before the browse button,
// which ends at w - 24 to match the left margin. The install button ends at w - 404 + 186 = w -
// 218, 10 pixels before the uninstall button.
void CreateControls(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  const int w = client.right, h = client.bottom;
  // The fonts must exist before the first AddControl call, which hands their handles over.
  MakeFonts();
  AddControl(window, L"STATIC", L"Tarvo Quillet", 0, 0, 0, 24, 20, w - 48, 28, g_fonts.title);
  AddControl(window, L"STATIC", L"截图 / 标注 / 钉图 · 单文件零依赖 · 托盘常驻", 0, 0, 0, 24, 50, w - 48, 18,
             g_fonts.body);
  AddControl(window, L"STATIC", L"", SS_ETCHEDHORZ, 0, 0, 24, 80, w - 48, 2, nullptr);
  AddControl(window, L"STATIC", L"安装位置：", 0, 0, 0, 24, 98, 100, 18, g_fonts.body);
  AddControl(window, L"EDIT", g_setup.install_folder.c_str(), ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE,
             kIdFolderEdit, 24, 118, w - 138, 24, g_fonts.body);
  AddControl(window, L"BUTTON", L"浏览...", WS_TABSTOP, 0, kIdBrowse, w - 108, 116, 84, 27, g_fonts.body);
  AddControl(window, L"BUTTON", L"创建桌面快捷方式", BS_AUTOCHECKBOX | WS_TABSTOP, 0, kIdDesktopShortcut, 26, 158,
             220, 22, g_fonts.check_box);
  // The check box is looked up by its id, so this has to follow its creation.
  CheckDlgButton(window, kIdDesktopShortcut, BST_CHECKED);
  AddControl(window, L"STATIC",
             L"安装内容：Quillet.exe + 卸载器（约 0.8 MB，零依赖）\n"
             L"开始菜单快捷方式自动创建；卸载登记进系统「应用和功能」。\n"
             L"安装后托盘常驻，按 F1 截图；卸载不会删除你的钉图数据。",
             0, 0, 0, 26, 192, w - 52, 56, g_fonts.body);
  AddControl(window, L"BUTTON", L"取消", WS_TABSTOP, 0, kIdCancel, w - 110, h - 54, 88, 32, g_fonts.button);
  AddControl(window, L"BUTTON", L"卸载", WS_TABSTOP, 0, kIdUninstall, w - 208, h - 54, 88, 32, g_fonts.button);
  AddControl(window, L"BUTTON", L"安装 / 更新", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, kIdInstall, w - 404, h - 54, 186,
             32, g_fonts.main_button);
}

// Reads the folder, stores it and runs the install while the window waits. Success closes the
// window; a bad folder or a failed install leaves it open for another try.
void OnInstall(HWND window) {
  wchar_t text[520] = {};
  // The count includes the terminator, so at most 519 characters are taken and longer text is cut.
  GetDlgItemTextW(window, kIdFolderEdit, text, 520);
  auto folder = setup::TrimInstallFolderText(text);
  if (!folder) {
    MessageBoxW(window, L"请填写有效的安装目录。", kCaption, MB_OK | MB_ICONWARNING);
    return;
  }
  // RunInstall receives just the shortcut choice as an argument, so the folder is put in g_setup
  // before the call.
  g_setup.install_folder = *folder;
  HWND install = GetDlgItem(window, kIdInstall);
  // Disabling the button also blocks the Enter key, because the IDOK case tests this same state.
  EnableWindow(install, FALSE);
  if (RunInstall(IsDlgButtonChecked(window, kIdDesktopShortcut) == BST_CHECKED)) {
    // Set before DestroyWindow, which ends the message loop and so lets RunSetupWindow return to
    // its caller.
    g_setup.installed = true;
    DestroyWindow(window);
    return;
  }
  MessageBoxW(window, L"安装失败：无法写入安装目录，请检查磁盘空间或权限。", kCaption, MB_OK | MB_ICONERROR);
  EnableWindow(install, TRUE);
}

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM, LPARAM preselected) {
  // The selection can be set once the dialog reports it is initialized. TRUE says the last
  // argument is a path string and not an item id list.
  if (message == BFFM_INITIALIZED) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, preselected);
  return 0;
}

void OnBrowse(HWND window) {
  wchar_t current[520] = {}, display_name[MAX_PATH] = {};
  GetDlgItemTextW(window, kIdFolderEdit, current, 520);
  BROWSEINFOW info{};
  info.hwndOwner = window;
  info.pszDisplayName = display_name;
  info.lpszTitle = L"选择 Quillet 安装目录";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  info.lpfn = BrowseCallback;
  // The buffer is a local, which is enough because SHBrowseForFolderW returns only after the
  // dialog has closed.
  info.lParam = reinterpret_cast<LPARAM>(current);
  PIDLIST_ABSOLUTE picked = SHBrowseForFolderW(&info);
  // Null means the dialog was cancelled; the folder box keeps its text.
  if (picked == nullptr) return;
  wchar_t path[MAX_PATH] = {};
  if (SHGetPathFromIDListW(picked, path)) SetDlgItemTextW(window, kIdFolderEdit, path);
  // The shell allocated the list and the caller must free it, whether or not it converted to a
  // path.
  CoTaskMemFree(picked);
}

LRESULT CALLBACK SetupWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      CreateControls(window);
      return 0;
    // Static texts and buttons get the window's own background, so no grey boxes show behind them.
    // The system owns the returned brush, so it must not be deleted.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(wparam);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    case WM_COMMAND:
      // The low word is the control id. Notifications from the folder box and the check box match
      // no case and end in default.
      switch (LOWORD(wparam)) {
        case IDOK:  // Enter presses the default button while it is enabled
          if (!IsWindowEnabled(GetDlgItem(window, kIdInstall))) break;
          [[fallthrough]];
        case kIdInstall:
          OnInstall(window);
          break;
        case kIdUninstall:
          // The window stays open after an uninstall, so the user can install again or cancel.
          if (ConfirmUninstall(window)) {
            RunUninstall();
            ShowUninstalled(window);
          }
          break;
        case kIdCancel:
          DestroyWindow(window);
          break;
        case kIdBrowse:
          OnBrowse(window);
          break;
        default:
          break;
      }
      return 0;
    case WM_DESTROY:
      DeleteFonts();
      // Makes GetMessageW return 0, which ends the loop in RunSetupWindow.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

bool ConfirmUninstall(HWND owner) {
  return MessageBoxW(owner,
                     L"确定要卸载 Tarvo Quillet 吗？\n\n将删除：程序文件、快捷方式、卸载登记项。\n"
                     L"保留：你的钉图数据与截图保存目录。",
                     kCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void ShowUninstalled(HWND owner) { MessageBoxW(owner, L"Tarvo Quillet 已卸载。", kCaption, MB_OK | MB_ICONINFORMATION); }

int RunSetupWindow(HINSTANCE instance) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = SetupWindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kSetupIconId), IMAGE_ICON,
                                                     GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  window_class.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kSetupIconId), IMAGE_ICON,
                                                       GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // Windows expects a system colour index plus one here, so that zero can mean no brush.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = L"QuilletSetupWnd";
  RegisterClassExW(&window_class);

  // The full screen is the fallback if the work area, which leaves out the taskbar, cannot be
  // read.
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // On a work area of 1920 x 1040 at the origin this gives x = (1920 - 560) / 2 = 680 and y =
  // (1040 - 420) / 2 = 310.
  int x = work.left + (work.right - work.left - kWindowWidth) / 2;
  int y = work.top + (work.bottom - work.top - kWindowHeight) / 2;
  // WM_CREATE runs inside this call, so the controls exist when it returns. The style has no
  // sizing border, which is why one layout at creation is enough.
  HWND window = CreateWindowExW(0, L"QuilletSetupWnd", L"Tarvo Quillet 安装程序", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                                x, y, kWindowWidth, kWindowHeight, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  MSG message;
  // GetMessageW gives 0 for WM_QUIT and -1 on an error, so both must stop the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Gives this plain window dialog keys such as Tab between controls and Enter as IDOK. A
    // message handled here must not be dispatched again.
    if (IsDialogMessageW(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
