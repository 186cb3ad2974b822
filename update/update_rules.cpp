#include "update/update_rules.h"

#include <cwctype>

namespace {

bool IsHexDigit(uint32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

template <typename Char>
std::string NormalizeHexOf(std::basic_string_view<Char> text) {
  std::string hex;
  for (Char ch : text) {
    // A negative char becomes a very large number here, which IsHexDigit rejects.
    uint32_t c = static_cast<uint32_t>(ch);
    if (!IsHexDigit(c)) continue;
    // Among hexadecimal digits only a to f are at or above 'a': 'c' gives 99 - 97 + 65 = 67, 'C'.
    hex += static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
  }
  return hex;
}

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// Characters a Windows file name cannot hold, and the path separators.
bool IsForbiddenNameChar(wchar_t c) {
  return c < 32 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos;
}

// Names Windows opens as devices whatever folder and extension they come with.
bool IsDeviceName(std::wstring_view name) {
  std::wstring_view stem = name.substr(0, name.find(L'.'));
  for (std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
    if (EqualsIgnoringCase(stem, device)) return true;
  if (stem.size() != 4 || stem[3] < L'0' || stem[3] > L'9') return false;
  return EqualsIgnoringCase(stem.substr(0, 3), L"COM") || EqualsIgnoringCase(stem.substr(0, 3), L"LPT");
}

void AppendCodePoint(std::wstring& out, uint32_t cp) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give 0xD83D and the lower ten, 0x200,
      // give 0xDE00.
      cp -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (cp >> 10));
      out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(cp);
}

}  // namespace

UpdateManifest ParseManifest(std::string_view body) {
  UpdateManifest manifest;
  while (!body.empty()) {
    size_t end = body.find('\n');
    std::string_view line = body.substr(0, end);
    // Without a further LF the line was the whole rest, and the empty body ends the loop.
    body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    std::string_view key = line.substr(0, equals);
    std::string value(line.substr(equals + 1));
    if (key == "version") manifest.version = value;
    else if (key == "url") manifest.url = value;
    else if (key == "sha256") manifest.sha256 = value;
    else if (key == "notes") manifest.notes = value;
  }
  return manifest;
}

std::string NormalizeHex(std::string_view text) { return NormalizeHexOf(text); }
std::string NormalizeHex(std::wstring_view text) { return NormalizeHexOf(text); }

std::string HexDigest(const uint8_t (&digest)[32]) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

bool ThrottleSkips(uint64_t last_check, uint64_t now) {
  // A difference of 863999999999 still skips; a full day, 864000000000, checks.
  return last_check != 0 && now >= last_check && now - last_check <= kThrottleWindow;
}

std::optional<UpdateAddress> SplitAddress(std::wstring_view address) {
  size_t scheme_end = address.find(L"://");
  if (scheme_end == std::wstring_view::npos) return std::nullopt;
  UpdateAddress split;
  std::wstring_view scheme = address.substr(0, scheme_end);
  if (EqualsIgnoringCase(scheme, L"https")) split.secure = true;
  else if (!EqualsIgnoringCase(scheme, L"http")) return std::nullopt;

  std::wstring_view rest = address.substr(scheme_end + 3);
  size_t authority_end = rest.find_first_of(L"/?#");
  std::wstring_view authority = rest.substr(0, authority_end);
  std::wstring_view after = authority_end == std::wstring_view::npos ? std::wstring_view() : rest.substr(authority_end);
  size_t at = authority.rfind(L'@');  // user information is never sent
  if (at != std::wstring_view::npos) authority.remove_prefix(at + 1);

  uint32_t port = split.secure ? 443 : 80;
  size_t colon = authority.rfind(L':');
  // A "]" after the last colon means the colon is part of an IPv6 host: "[::1]" keeps its colons,
  // while "[::1]:8443" gives port 8443.
  if (colon != std::wstring_view::npos && authority.find(L']', colon) == std::wstring_view::npos) {
    std::wstring_view digits = authority.substr(colon + 1);
    authority = authority.substr(0, colon);
    // "host:" with nothing after the colon keeps the scheme's default port.
    if (!digits.empty()) {
      // Five digits reach 99999 at most, so the sum cannot overflow before the range test. Leading
      // zeros count: "000443" is refused.
      if (digits.size() > 5) return std::nullopt;
      port = 0;
      for (wchar_t d : digits) {
        if (d < L'0' || d > L'9') return std::nullopt;
        port = port * 10 + static_cast<uint32_t>(d - L'0');
      }
      if (port == 0 || port > 65535) return std::nullopt;
    }
  }
  if (authority.empty() || authority.size() > kMaxHostChars) return std::nullopt;
  split.host.assign(authority);
  split.port = static_cast<uint16_t>(port);

  std::wstring_view path = after.substr(0, after.find_first_of(L"?#"));
  split.path = path.empty() ? L"/" : std::wstring(path);
  if (split.path.size() > kMaxPathChars) return std::nullopt;
  return split;
}

std::optional<UpdateAddress> SplitFetchAddress(std::wstring_view address) {
  auto split = SplitAddress(address);
  if (!split || !split->secure) return std::nullopt;
  return split;
}

bool FetchStaysSecure(std::wstring_view final_address) { return SplitFetchAddress(final_address).has_value(); }

UpdateDecision DecideUpdate(const UpdateManifest& manifest, std::string_view installed_sha) {
  UpdateDecision decision;
  if (manifest.version.empty() || manifest.url.empty()) return decision;
  if (!SplitFetchAddress(WideFromUtf8(manifest.url))) return decision;
  std::string offered = NormalizeHex(manifest.sha256);
  if (!offered.empty() && offered.size() != 64) return decision;
  if (offered.empty() || offered == installed_sha) {
    decision.outcome = UpdateOutcome::kUpToDate;
    return decision;
  }
  decision.outcome = UpdateOutcome::kUpdateAvailable;
  decision.sha256 = offered;
  return decision;
}

std::wstring DownloadFileName(std::wstring_view installer_address) {
  size_t slash = installer_address.find_last_of(L"/\\");
  std::wstring_view name = slash == std::wstring_view::npos ? installer_address : installer_address.substr(slash + 1);
  bool plain = name.size() > 4 && name.find(L"..") == std::wstring_view::npos;
  for (wchar_t c : name) plain = plain && !IsForbiddenNameChar(c);
  if (!plain || !EqualsIgnoringCase(name.substr(name.size() - 4), L".exe") || IsDeviceName(name))
    return kDefaultInstallerName;
  return std::wstring(name);
}

std::wstring PartialDownloadName(std::wstring_view file_name) { return std::wstring(file_name) + L".partial"; }

std::wstring WideFromUtf8(std::string_view text) {
  std::wstring out;
  size_t i = 0;
  while (i < text.size()) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    uint8_t lead = byte(i);
    // The top bits of the lead byte give the length: 0xE6 >> 4 is 14, so 3 bytes. A stray
    // continuation byte gives 0.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    uint32_t cp = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      valid = (byte(i + k) & 0xC0) == 0x80;
      cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // The smallest code point allowed for each length, which rejects overlong forms: C0 AF decodes
    // to 0x2F, below 0x80.
    static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && cp >= kSmallest[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (!valid) {
      out += static_cast<wchar_t>(0xFFFD);
      // Steps over one byte only, so a valid character after a broken lead survives: E6 41 gives
      // U+FFFD and then "A".
      ++i;
      continue;
    }
    AppendCodePoint(out, cp);
    i += length;
  }
  return out;
}
