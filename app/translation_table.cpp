/*
 * Maps Chinese source texts to English ones and decides from a Windows language number which of
 * the two a user sees. TranslateForLanguage returns the source at once for a Chinese language;
 * otherwise LookupEnglish searches a hash map that Table fills from the constant entries on first
 * use. After that the map is only read, so lookups from several threads need no lock. The result
 * is either a literal from the entries or the caller's own pointer, so no lookup allocates a
 * string for the caller to free.
 */
#include "app/translation_table.h"

#include <mutex>
#include <string_view>
#include <unordered_map>

namespace {

// One text pair. Both pointers refer to string literals, which last as long as the program, so the
// map can keep views of them and hand them out without copying.
struct TranslationEntry {
  const wchar_t* source;
  // Carries the same printf conversions as the source, in the same order, because the caller's
  // arguments must fit whichever text comes back: both texts of 透明度 %d%% take one int.
  const wchar_t* english;
};

// Keys are compared as whole strings, character for character.
constexpr TranslationEntry kEntries[] = {
    {L"检查更新", L"Check for Updates"},
    {L"无法连接更新服务，请检查网络后重试。", L"Cannot reach the update service. Check your network and try again."},
    {L"已是最新版本（Quillet %ls）。", L"You are up to date (Quillet %ls)."},
    {L"更新包下载失败，请检查网络后重试。", L"Failed to download the update. Check your network and try again."},
    {L"更新包校验失败，已放弃本次更新。", L"The update failed verification and was discarded."},
    {L"上次下载的更新安装包仍在使用中，请关闭它后重试。",
     L"The update installer downloaded earlier is still in use. Close it and try again."},
    {L"退出", L"Exit"},
    {L"图片", L"Images"},
    {L"开机自启", L"Start with Windows"},
    {L"文档", L"Documents"},
    {L"按钮", L"Button"},
    {L"输入框", L"Edit box"},
    {L"文本", L"Text"},
    {L"列表", L"List"},
    {L"列表项", L"List item"},
    {L"菜单项", L"Menu item"},
    {L"菜单", L"Menu"},
    {L"标签页", L"Tab"},
    {L"工具栏", L"Toolbar"},
    {L"链接", L"Link"},
    {L"复选框", L"Checkbox"},
    {L"单选框", L"Radio button"},
    {L"下拉框", L"Combo box"},
    {L"树", L"Tree"},
    {L"树节点", L"Tree node"},
    {L"表格", L"Table"},
    {L"面板", L"Pane"},
    {L"分组", L"Group"},
    {L"滚动条", L"Scrollbar"},
    {L"元素", L"Element"},
    {L"网页", L"Web page"},
    {L"文件列表", L"File list"},
    {L"目录树", L"Directory tree"},
    {L"控件", L"Control"},
    {L"窗口", L"Window"},
    {L"Quillet - 截图工具", L"Quillet - Screenshot Tool"},
    {L"Quillet 已启动", L"Quillet started"},
    {L"按 F1 截图。看不到图标时点任务栏 ^ 展开即可。", L"Press F1 to capture. If the icon is hidden, click ^ on the taskbar to reveal it."},
    {L"截图 (F1)", L"Capture (F1)"},
    {L"录屏 GIF (F2)", L"Record GIF (F2)"},
    {L"打开保存目录", L"Open Save Folder"},
    {L"已保存", L"Saved"},
    {L"保存失败", L"Save failed"},
    {L"钉图不会保存", L"Pins are not kept"},
    {L"另一个 Quillet 正在使用同一个钉图文件夹，本次的钉图不会保存。",
     L"Another Quillet is using the same pins folder; the pins of this run are not kept."},
    {L"复制失败：剪贴板正被其他程序使用，请再试一次。", L"Copy failed: another program is using the clipboard. Please try again."},
    {L"C 取色 · 方向键微调（Ctrl 扩 / Shift 缩）· 双击完成 · Esc 退出", L"C pick colour · arrow keys nudge (Ctrl grow / Shift shrink) · double-click done · Esc exit"},
    {L"透明度 %d%%", L"Opacity %d%%"},
    {L"复制到剪贴板", L"Copy to Clipboard"},
    {L"保存为 PNG", L"Save as PNG"},
    {L"编辑标注", L"Edit Annotation"},
    {L"缩小成方块", L"Shrink to Tile"},
    {L"展开", L"Expand"},
    {L"还原 100%", L"Reset to 100%"},
    {L"所有文件", L"All Files"},
    {L"PNG 图片", L"PNG Image"},
    {L"图标风格：", L"Icon style: "},
    {L"彩色", L"Colour"},
    {L"单色勾线", L"Mono outline"},
    {L"● 录屏中… 按 F2 或点此停止", L"● Recording… press F2 or click here to stop"},
    {L"正在保存 GIF… %d %%", L"Saving GIF… %d %%"},
    {L"录屏已达上限", L"Recording limit reached"},
    {L"录屏占用的内存已达上限，已自动停止并保存。", L"The recording reached its memory limit, so it was stopped and saved."},
    {L"录屏占用的内存已达上限，已自动停止并保存到：%ls",
     L"The recording reached its memory limit, so it was stopped and saved as: %ls"},
    {L"录屏占用的内存已达上限，已自动停止，但无法保存：%ls",
     L"The recording reached its memory limit, so it was stopped, but it could not be saved: %ls"},
    {L"GIF 已改存到图片文件夹", L"GIF saved in the Pictures folder"},
    {L"保存文件夹无法写入，已保存到：%ls", L"The save folder could not be written; saved as: %ls"},
    {L"GIF 保存失败", L"GIF not saved"},
    {L"无法写入 GIF：%ls", L"Could not write the GIF: %ls"},
    {L"点击选窗口/控件 · 拖动框选 · 滚轮换层级 · Enter 确认 · Esc 取消", L"Click a window/control · drag to frame a region · wheel changes level · Enter confirms · Esc cancels"},
    {L"拖动框选完成 · 按 Enter 或双击确认 · 重新拖动可改选 · Esc 取消", L"Region framed · press Enter or double-click to confirm · drag again to redo · Esc cancels"},
    {L"请滚动页面 · 已抓 %d 帧 · 结束：点此按钮（停止滚动片刻自动完成）", L"Scroll the page · %d frames · To finish: click this pill (pausing auto-finishes)"},
    {L"自动滚动中 · 已抓 %d 帧 · 结束：点此按钮", L"Scrolling by itself · %d frames · To finish: click this pill"},
    {L"长截图自动滚动", L"Long capture scrolls by itself"},
    {L"长截图已保存", L"Long capture saved"},
    {L"长截图保存失败", L"Long capture could not be saved"},
    {L"关闭", L"Close"},
    {L"更新安装器启动失败，可手动运行下载的安装包。", L"Update installer failed to start; run the downloaded package manually."},
    {L"发现新版本 %ls，要现在下载并安装吗？", L"New version %ls found. Download and install now?"},
    {L"关于 Quillet", L"About Quillet"},
    {L"钉剪贴板 (%ls)", L"Pin clipboard (%ls)"},
    {L"钉剪贴板（快捷键被占用）", L"Pin clipboard (hotkey unavailable)"},
    {L"剪贴板里没有可钉的文字或图片", L"Nothing pinnable (text or image) on the clipboard"},
    {L"截图 · 长图 · GIF 录屏 · 桌面钉图。", L"Capture, long capture, GIF recording & desktop pins."},
};

using TranslationMap = std::unordered_map<std::wstring_view, const wchar_t*>;

// call_once makes threads that arrive during the build wait for it, so none sees a null or
// half-filled map.
const TranslationMap& Table() {
  static std::once_flag built;
  static TranslationMap* table = nullptr;
  std::call_once(built, [] {
    // Held by a plain pointer, so no destructor runs at exit and a late lookup, say from another
    // static object's destructor, still finds the map.
    table = new TranslationMap();  // lives as long as the program
    table->reserve(std::size(kEntries));
    // emplace keeps the first entry when a source text occurs twice, so a later duplicate would
    // have no effect.
    for (const TranslationEntry& entry : kEntries) table->emplace(entry.source, entry.english);
  });
  return *table;
}

}  // namespace

// The low 10 bits hold the primary language and the bits above them the regional variant: 0x0804
// and 0x0404 both reduce to 0x04, while 0x0409 (US English) gives 0x09 and is not Chinese.
bool IsChineseUiLanguage(uint16_t language_id) {
  constexpr uint16_t kPrimaryLanguageMask = 0x3FF;
  constexpr uint16_t kChinese = 0x04;
  return (language_id & kPrimaryLanguageMask) == kChinese;
}

const wchar_t* LookupEnglish(const wchar_t* source_text) {
  // Null goes straight back, because building a wstring_view from it would read through the null
  // pointer.
  if (source_text == nullptr) return source_text;
  const TranslationMap& table = Table();
  // The view is hashed and compared by its characters, not its address, so a text built at run
  // time also matches; one extra space or a different punctuation mark misses.
  auto hit = table.find(std::wstring_view(source_text));
  return hit == table.end() ? source_text : hit->second;
}

const wchar_t* TranslateForLanguage(uint16_t language_id, const wchar_t* source_text) {
  if (IsChineseUiLanguage(language_id)) return source_text;
  return LookupEnglish(source_text);
}
