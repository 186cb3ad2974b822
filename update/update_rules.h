#pragma once
// Decisions of the update check that need no Windows: the manifest, hashes, the daily
// throttle, addresses and the download's file name. The worker thread (update_check.cpp)
// asks the system and calls these:
//   start-up, automatic check   -> ThrottleSkips on "LastUpdateCheck" and the clock
//   fetch of manifest/installer -> SplitFetchAddress (https only), FetchStaysSecure after redirects
//   response body               -> ParseManifest, DecideUpdate with NormalizeHex("InstalledSha")
//   download                    -> DownloadFileName, PartialDownloadName, HexDigest
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Manifest bodies: reading stops once more than this many bytes have arrived; the last
// read (of up to kManifestReadPiece bytes) still counts in full.
constexpr size_t kManifestLimitBytes = 65536;
constexpr size_t kManifestReadPiece = 4096;
constexpr size_t kDownloadReadPiece = 65536;
// An installer is a few MiB: a body larger than this (by its Content-Length, or by what has
// arrived) is refused before it fills the disk, and a download that takes longer than the
// deadline is given up, so a trickling server cannot hold the check's busy flag for ever.
constexpr uint64_t kDownloadCeilingBytes = 256ull * 1024 * 1024;
constexpr uint32_t kDownloadDeadlineMs = 10 * 60 * 1000;

constexpr size_t kMaxHostChars = 255;
constexpr size_t kMaxPathChars = 1023;

// One day minus 100 ns, in FILETIME units.
constexpr uint64_t kThrottleWindow = 863999999999ull;

constexpr wchar_t kProgramVersion[] = L"0.1.0";
constexpr wchar_t kUserAgent[] = L"Quillet/0.1.0";
// The maker's update server has not been named yet: a host under the reserved ".example"
// domain never resolves, so no copy asks a stranger's server; "UpdateUrl" overrides it.
constexpr wchar_t kBuiltInManifestAddress[] = L"https://update.tarvo.example/update/quillet.txt";
constexpr wchar_t kDefaultInstallerName[] = L"Quillet-setup.exe";

// The keys of a manifest, UTF-8 as they stand in the body.
struct UpdateManifest {
  std::string version;
  std::string url;
  std::string sha256;
  std::string notes;
};

// key=value lines separated by LF, each optionally ending in CR. The key is everything
// before the first "=", untrimmed and case-sensitive; the last of a repeated key wins.
UpdateManifest ParseManifest(std::string_view body);

// Only the hexadecimal digits, letters upper-cased.
std::string NormalizeHex(std::string_view text);
std::string NormalizeHex(std::wstring_view text);

// 32 digest bytes as 64 upper-case hexadecimal digits.
std::string HexDigest(const uint8_t (&digest)[32]);

// True when an automatic check is skipped: the last successful check (a FILETIME, 0 for
// never) is at most one day minus 100 ns before now. A clock set back before it checks.
bool ThrottleSkips(uint64_t last_check, uint64_t now);

struct UpdateAddress {
  bool secure = false;  // https
  std::wstring host;
  uint16_t port = 0;
  std::wstring path;  // what the GET asks for: no query part, "/" when the address has none
};

// scheme://host[:port][/path][?query][#fragment]; none when it does not parse, the scheme
// is neither http nor https, the host is empty or longer than 255 characters, or the path
// is longer than 1,023.
std::optional<UpdateAddress> SplitAddress(std::wstring_view address);

// The addresses the update service fetches from: https only. A manifest that anyone on
// the way could change names both the installer and its hash, so plain http is never used.
std::optional<UpdateAddress> SplitFetchAddress(std::wstring_view address);

// The address a response finally came from (after redirects) must still be https.
bool FetchStaysSecure(std::wstring_view final_address);

enum class UpdateOutcome { kUpToDate, kUpdateAvailable, kUnreachable };

struct UpdateDecision {
  UpdateOutcome outcome = UpdateOutcome::kUnreachable;
  std::string sha256;  // normalised, set when an update is available
};

// A manifest without version or url, whose url is not an https address, or whose sha256 is
// not exactly 64 hexadecimal digits once normalised, is unusable (unreachable): no offer
// could ever pass verification. No sha256 means up to date; else the normalised sha256
// against the installed one.
UpdateDecision DecideUpdate(const UpdateManifest& manifest, std::string_view installed_sha);

// The download's file name: the address's part after its last '/' or '\' when that is a
// plain file name ending in ".exe" that does not name a device (CON, NUL, COM1, ... before
// its first dot, any case), else "Quillet-setup.exe".
std::wstring DownloadFileName(std::wstring_view installer_address);

// The name a download has until its hash matches: nothing unverified ever carries the
// installer's name.
std::wstring PartialDownloadName(std::wstring_view file_name);

// UTF-8 to UTF-16 for the manifest's texts; invalid sequences become U+FFFD.
std::wstring WideFromUtf8(std::string_view text);

// kDownloadBlocked: the installer's name in the update folder is held by a file that cannot
// be replaced (an earlier download still open): found before anything is fetched.
enum DownloadResult { kDownloadFailed = 4, kVerificationFailed = 5, kDownloadReady = 6, kDownloadBlocked = 7 };
