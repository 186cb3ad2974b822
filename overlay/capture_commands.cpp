#include "overlay/capture_commands.h"

#include <string>

#include "app/activity.h"
#include "app/app_state.h"
#include "app/notify.h"
#include "app/run_log.h"
#include "app/translation.h"
#include "editor/text_box.h"
#include "editor/editor_export.h"
#include "editor/editor_interaction.h"
#include "editor/editor_state.h"
#include "editor/undo_history.h"
#include "editor/editing.h"
#include "gif/gif_recorder.h"
#include "output/clipboard_copy.h"
#include "output/png_save_win.h"
#include "output/save_dialog.h"
#include "output/save_dialog_rules.h"
#include "output/save_folder.h"
#include "overlay/detection_win.h"
#include "overlay/overlay_capture.h"
#include "overlay/overlay_paint.h"
#include "overlay/overlay_session.h"
#include "overlay/pin_edit.h"
#include "overlay/toolbar_routes.h"
#include "editor/toolbar_commands.h"
#include "scroll/scroll_capture.h"

namespace {

constexpr DWORD kLiveScreenPauseMs = 70;

void StepHistory(HWND overlay, bool redo) {
  if (redo) {
    EditorRedo(g_editor, g_editor_interaction, g_tool_style);
  } else {
    EditorUndo(g_editor, g_editor_interaction, g_tool_style);
  }
  PaintOverlay(overlay);
}

void ShowSaveFailed(HWND overlay) {
  MessageBoxW(overlay, Tr(L"保存失败"), L"Quillet", MB_OK | MB_ICONWARNING);
}

void ShowCopyFailed(HWND overlay) {
  MessageBoxW(overlay, Tr(L"复制失败：剪贴板正被其他程序使用，请再试一次。"), L"Quillet", MB_OK | MB_ICONWARNING);
}

// The quit message is waiting: the program ends as soon as this command returns.
bool QuitPending() {
  MSG message;
  return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
}

// A finished long image that no overlay can show now goes into the save folder as a PNG file,
// and a balloon names it: it is never dropped without a word.
void KeepLongImageAsFile(const LongImage& image) {
  const std::wstring path = NewTimestampedPath(ResolveSaveDir(), L".png");
  const bool saved = SaveBitmapAsPng(image.bitmap, path.c_str());
  DeleteObject(image.bitmap);
  LogLine(L"Long capture %dx%d kept as a file -> %d, path=%ls", image.width, image.height, saved ? 1 : 0, path.c_str());
  ShowBalloon(saved ? Tr(L"长截图已保存") : Tr(L"长截图保存失败"), path.c_str(),
              saved ? kBalloonInfo : kBalloonWarning);
}

}  // namespace

void DispatchOverlayCommand(HWND overlay, int id) {
  switch (id) {
    case kCmdUndo:
      CloseToolbarDropDown();
      StepHistory(overlay, false);
      return;
    case kCmdRedo:
      CloseToolbarDropDown();
      StepHistory(overlay, true);
      return;
    default:
      break;
  }
  g_editor_interaction.remembered = -1;
  if (!KeepsDropDownOpen(id)) CloseToolbarDropDown();
  switch (id) {
    case kCmdSave:
      FinishCapture(overlay, FinishMode::kSave);
      return;
    case kCmdClose:
      DestroyWindow(overlay);
      return;
    case kCmdCopy:
      FinishCapture(overlay, FinishMode::kCopy);
      return;
    case kCmdPin:
      FinishCapture(overlay, FinishMode::kPin);
      return;
    case kCmdScrollCapture:
      StartScrollCaptureOfSelection(overlay);
      return;
    case kCmdGifRecording:
      StartGifRecordingOfSelection(overlay);
      return;
    default:
      RunToolbarItem(overlay, id);
      return;
  }
}

void StartScrollCaptureOfSelection(HWND overlay) {
  // A capture opened during a GIF recording runs inside the recorder's pump: a long-page capture
  // with a message loop of its own must not start there.
  if (g_overlay.state != FramingState::kFramed || AskActivity(Request::kOverlayLongCapture) != Outcome::kStart) return;
  const Rect region = g_overlay.selection;
  DestroyWindow(overlay);
  Sleep(kLiveScreenPauseMs);  // the live windows show again
  const Point centre{(region.left + region.right) / 2, (region.top + region.bottom) / 2};
  DetectionResult detected;
  HWND target = DetectAt(centre, nullptr, g_app.tray_window, nullptr, detected, false)
                    ? reinterpret_cast<HWND>(detected.top_level)
                    : nullptr;
  const LongImage image = ScrollCapture(target, region);
  if (image.bitmap == nullptr) {
    StartCapture();
    return;
  }
  if (g_overlay.window != nullptr || QuitPending()) {
    KeepLongImageAsFile(image);
    return;
  }
  OpenImageOverlay(image.bitmap, image.width, image.height, false, std::nullopt, image.position, region, image.seams);
}

// The region is remembered before the overlay goes; a recording that writes nothing (one
// already running, a region too small, no frame, no file) leads to a fresh capture.
void StartGifRecordingOfSelection(HWND overlay) {
  const Rect region = g_overlay.selection;
  DestroyWindow(overlay);
  Sleep(kLiveScreenPauseMs);
  if (!RecordGifRegion(region)) StartCapture();
}

void FinishCapture(HWND overlay, FinishMode mode) {
  if (g_overlay.state != FramingState::kFramed) return;
  CloseTextBox(true);  // typed text is part of what is finished
  std::wstring path;
  // The path is asked before anything is rendered: a cancel leaves everything as it was.
  if (mode == FinishMode::kSave && !AskSavePath(overlay, path)) return;
  std::optional<EditorExportImage> image = RenderEditorExport(true, PinEditKeepsAlpha());
  if (!image) return;
  // A copy that did not reach the clipboard (another program holds it) keeps the overlay, and a
  // re-edited pin stays the edited one, so a second Enter can try again: nothing is finished yet.
  if (mode == FinishMode::kCopy && !CopyBitmapToClipboard(image->dib, image->pixels.width, image->pixels.height)) {
    DeleteObject(image->dib);
    ShowCopyFailed(overlay);
    return;
  }
  if (PinEditActive()) {
    UpdateEditedPin(*image);  // every outcome of a re-edit updates the pin
  } else if (mode == FinishMode::kPin) {
    PinCapture(*image);
  }
  if (mode == FinishMode::kSave && !SaveBitmapAsPng(image->dib, path.c_str())) ShowSaveFailed(overlay);
  DeleteObject(image->dib);
  DestroyWindow(overlay);
}
