/*
 * Orders reported font names for display: installed preferred faces first, in their fixed order,
 * then names containing a CJK character, then the rest. The last two groups are each sorted by
 * code unit, so the order does not depend on the locale.
 */
#include "editor/font_list_rules.h"

#include <algorithm>
#include <unordered_set>

const std::vector<std::wstring>& PreferredFaces() {
  static const std::vector<std::wstring> faces = {
      L"Microsoft YaHei", L"SimHei", L"SimSun", L"KaiTi", L"FangSong",
      L"DengXian", L"Arial", L"Segoe UI", L"Times New Roman", L"Consolas",
  };
  return faces;
}

bool HasCjkName(const std::wstring& face) {
  // One character in the range is enough, so a name mixing Latin and Chinese counts as CJK.
  return std::any_of(face.begin(), face.end(), [](wchar_t c) {
    const auto unit = static_cast<uint32_t>(static_cast<uint16_t>(c));
    return unit >= 0x2E80 && unit <= 0x9FFF;
  });
}

namespace {

// wchar_t is 32 bits natively and 16 under MinGW; comparing as UTF-16 code units keeps one order.
bool CodeUnitLess(const std::wstring& a, const std::wstring& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
    return static_cast<uint16_t>(x) < static_cast<uint16_t>(y);
  });
}

}  // namespace

std::vector<std::wstring> OrderFontFaces(const std::vector<std::wstring>& reported) {
  std::vector<std::wstring> collected;
  std::unordered_set<std::wstring> seen;
  for (const std::wstring& face : reported) {
    if (face.empty() || face[0] == L'@') continue;
    // The insert succeeds only for a new name, which drops duplicates and fills the set that the
    // preferred faces are checked against.
    if (seen.insert(face).second) collected.push_back(face);
  }
  std::vector<std::wstring> result;
  std::unordered_set<std::wstring> placed;
  for (const std::wstring& preferred : PreferredFaces()) {
    if (seen.count(preferred)) {
      result.push_back(preferred);
      placed.insert(preferred);
    }
  }
  std::vector<std::wstring> cjk, other;
  for (const std::wstring& face : collected) {
    // Skips faces already placed, so none is listed twice.
    if (placed.count(face)) continue;
    (HasCjkName(face) ? cjk : other).push_back(face);
  }
  std::sort(cjk.begin(), cjk.end(), CodeUnitLess);
  std::sort(other.begin(), other.end(), CodeUnitLess);
  result.insert(result.end(), cjk.begin(), cjk.end());
  result.insert(result.end(), other.begin(), other.end());
  return result;
}

int IndexOfFace(const std::vector<std::wstring>& list, const std::wstring& face) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == face) return static_cast<int>(i);
  // An unknown face gives 0, the same as the first entry, and so does an empty list; check the
  // size before indexing.
  return 0;
}
