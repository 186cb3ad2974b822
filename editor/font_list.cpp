/*
 * Asks GDI for the screen's font families once, passes the names through the ordering rules and
 * serves the kept list by index.
 */
#include "editor/font_list.h"

#include <windows.h>

#include "editor/font_list_rules.h"

namespace {

int CALLBACK CollectFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM param) {
  reinterpret_cast<std::vector<std::wstring>*>(param)->push_back(font->lfFaceName);
  // A nonzero result keeps the enumeration going.
  return 1;
}

std::vector<std::wstring> EnumerateFamilies() {
  std::vector<std::wstring> reported;
  HDC screen = GetDC(nullptr);
  if (!screen) return reported;
  LOGFONTW query{};
  // With no face name set, this asks for families in all character sets, so one family can be
  // reported several times; OrderFontFaces drops the repeats.
  query.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(screen, &query, CollectFamily, reinterpret_cast<LPARAM>(&reported), 0);
  ReleaseDC(nullptr, screen);
  return OrderFontFaces(reported);
}

}  // namespace

const std::vector<std::wstring>& FontList() {
  static const std::vector<std::wstring> list = EnumerateFamilies();
  return list;
}

int FontListCount() { return static_cast<int>(FontList().size()); }

std::wstring FontListEntry(int i) {
  const std::vector<std::wstring>& list = FontList();
  if (i < 0 || static_cast<size_t>(i) >= list.size()) return std::wstring();
  return list[i];
}
