/*
 * Probes GDI+ for two font families in order of preference and remembers the first that exists,
 * with Arial as the unprobed last resort.
 */
#include "editor/fallback_face.h"

#include "editor/gdiplus_objects.h"

namespace {

bool FamilyExists(const wchar_t* name) {
  Gdiplus::GpFontFamily* family = nullptr;
  const bool exists = gdip::GdipCreateFontFamilyFromName(name, nullptr, &family) == Gdiplus::Ok;
  // Frees the probed family on return, after the result has been computed.
  UniqueFontFamily owner(family);
  return exists && family;
}

std::wstring ChooseFallbackFace() {
  if (FamilyExists(L"Microsoft YaHei")) return L"Microsoft YaHei";
  if (FamilyExists(L"SimHei")) return L"SimHei";
  return L"Arial";
}

}  // namespace

const std::wstring& FallbackUiFace() {
  static const std::wstring face = ChooseFallbackFace();
  return face;
}
