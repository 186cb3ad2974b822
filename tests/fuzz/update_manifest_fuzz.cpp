// The update manifest and the rules applied to it, on any body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_input.h"
#include "update/update_rules.h"

namespace {
// An empty string passes, so this limits which characters a digest may hold, not how many.
bool IsUpperHex(const std::string& s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  UpdateManifest manifest = ParseManifest(body);
  FUZZ_CHECK(IsUpperHex(NormalizeHex(manifest.sha256)));
  // The body's own first bytes double as the second hash; substr from 0 clamps, so a body under 64
  // bytes, even an empty one, does not throw.
  UpdateDecision decision = DecideUpdate(manifest, NormalizeHex(body.substr(0, 64)));
  if (decision.outcome == UpdateOutcome::kUpdateAvailable) {
    FUZZ_CHECK(IsUpperHex(decision.sha256));
    FUZZ_CHECK(SplitFetchAddress(WideFromUtf8(manifest.url)).has_value());
  }
  std::wstring url = WideFromUtf8(manifest.url);
  if (std::optional<UpdateAddress> address = SplitAddress(url)) {
    FUZZ_CHECK(!address->host.empty() && address->host.size() <= kMaxHostChars);
    FUZZ_CHECK(address->path.size() <= kMaxPathChars + 1);
  }
  if (std::optional<UpdateAddress> fetch = SplitFetchAddress(url)) FUZZ_CHECK(fetch->secure);
  std::wstring name = DownloadFileName(url);
  // Must come before the substr below: for a shorter name, size() - 4 would wrap around and substr
  // would throw.
  FUZZ_CHECK(name.size() >= 4);
  std::wstring ending = name.substr(name.size() - 4);
  // Folds ASCII capitals only, so an ending of ".EXE" becomes ".exe" and passes too.
  for (wchar_t& c : ending) c = c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
  FUZZ_CHECK(ending == L".exe");
  FUZZ_CHECK(name.find(L'/') == std::wstring::npos && name.find(L'\\') == std::wstring::npos);
  FUZZ_CHECK(PartialDownloadName(name) != name);
  // The results are dropped; these calls only run the conversion on arbitrary bytes.
  WideFromUtf8(manifest.notes);
  WideFromUtf8(manifest.version);
  return 0;
}
