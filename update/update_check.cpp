#include "update/update_check.h"

#include <bcrypt.h>
#include <shellapi.h>
#include <shlobj.h>
#include <winhttp.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <optional>
#include <vector>

#include "app/activity.h"
#include "app/settings.h"
#include "app/test_hooks.h"
#include "app/translation.h"
#include "app/tray_menu_rules.h"

PendingUpdate g_pending_update;

namespace {

// 1 while a check owns it, else 0. It is claimed by compare-and-exchange, so of two callers at the
// same moment only one starts a thread.
std::atomic<long> g_update_busy{0};

constexpr wchar_t kLastUpdateCheck[] = L"LastUpdateCheck";

class InternetHandle {
 public:
  InternetHandle() = default;
  explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  // Leaves null in the source, so the temporary in "get.session = InternetHandle(...)" closes
  // nothing when it dies. Self-assignment is skipped because Reset would close the very handle to
  // be kept.
  InternetHandle& operator=(InternetHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = other.handle_;
      other.handle_ = nullptr;
    }
    return *this;
  }
  ~InternetHandle() { Reset(); }
  HINTERNET Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void Reset() {
    if (handle_ != nullptr) WinHttpCloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HINTERNET handle_ = nullptr;
};

// CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null, so that value is the empty
// state here.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }
  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (Valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// The handles of one GET; they close in reverse order of opening.
struct HttpGet {
  // The order of declaration matters: members are destroyed last to first, so an early return
  // without Close also ends the request before its connection and session.
  InternetHandle session, connection, request;
  // NoteRedirect writes here through a raw pointer, so the HttpGet must not move while its request
  // is in use.
  bool left_https = false;
  void Close() {
    request.Reset();
    connection.Reset();
    session.Reset();
  }
};

// Told by the client for every redirect it follows; a redirect that leaves https spoils
// the response whatever the client's own policy let through.
void CALLBACK NoteRedirect(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD) {
  // The context is the address of HttpGet::left_https. The flag is set but never cleared here, so
  // one hop off https counts even when a later hop returns to it.
  if (status != WINHTTP_CALLBACK_STATUS_REDIRECT || context == 0) return;
  const wchar_t* address = static_cast<const wchar_t*>(info);
  if (address == nullptr || !FetchStaysSecure(address)) *reinterpret_cast<bool*>(context) = true;
}

// The client's own time-outs for connecting, sending and each receive; a capped request also
// gives up resolving the host after the connect time-out.
constexpr DWORD kConnectTimeoutMs = 60000, kSendTimeoutMs = 30000, kReceiveTimeoutMs = 30000;

// time_cap_ms: no single step of the request may take longer (0: the client's defaults).
bool OpenGet(const std::wstring& address, HttpGet& get, DWORD time_cap_ms = 0) {
  auto split = SplitFetchAddress(address);
  if (!split) return false;
  get.session = InternetHandle(WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                           WINHTTP_NO_PROXY_BYPASS, 0));
  if (!get.session) return false;
  if (time_cap_ms != 0) {
    auto capped = [&](DWORD ms) { return static_cast<int>(ms < time_cap_ms ? ms : time_cap_ms); };
    WinHttpSetTimeouts(get.session.Get(), capped(kConnectTimeoutMs), capped(kConnectTimeoutMs),
                       capped(kSendTimeoutMs), capped(kReceiveTimeoutMs));
  }
  get.connection = InternetHandle(WinHttpConnect(get.session.Get(), split->host.c_str(), split->port, 0));
  if (!get.connection) return false;
  get.request = InternetHandle(WinHttpOpenRequest(get.connection.Get(), L"GET", split->path.c_str(), nullptr,
                                                  WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                  WINHTTP_FLAG_SECURE));
  if (!get.request) return false;
  // The default already refuses https-to-http redirects; say so in case a system differs.
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  WinHttpSetOption(get.request.Get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
  WinHttpSetStatusCallback(get.request.Get(), NoteRedirect, WINHTTP_CALLBACK_FLAG_REDIRECT, 0);
  if (!WinHttpSendRequest(get.request.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                          reinterpret_cast<DWORD_PTR>(&get.left_https)))
    return false;
  if (!WinHttpReceiveResponse(get.request.Get(), nullptr)) return false;
  DWORD status = 0;
  DWORD bytes = sizeof status;
  if (!WinHttpQueryHeaders(get.request.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &bytes, WINHTTP_NO_HEADER_INDEX))
    return false;
  return status == 200 && !get.left_https;
}

// The manifest body, none when the service cannot be reached or answers with nothing.
std::optional<std::string> FetchManifest(const std::wstring& address) {
  HttpGet get;
  if (!OpenGet(address, get)) return std::nullopt;
  std::string body;
  char piece[kManifestReadPiece];
  // The size is tested before each read: at exactly 65536 bytes one more piece is read, so a body
  // can reach 65536 + 4096 = 69632 bytes.
  while (body.size() <= kManifestLimitBytes) {
    DWORD read = 0;
    if (!WinHttpReadData(get.request.Get(), piece, sizeof piece, &read) || read == 0) break;
    body.append(piece, read);
  }
  if (body.empty()) return std::nullopt;
  return body;
}

uint64_t NowAsFiletime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // The halves are joined by shifting because a FILETIME need not have the alignment of a
  // uint64_t.
  return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// A missing key, a missing value and a value of another type or size all give 0, which
// ThrottleSkips takes as never checked, so the check runs.
uint64_t ReadLastUpdateCheck() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  uint64_t value = 0;
  DWORD type = 0;
  DWORD bytes = sizeof value;
  LONG status = RegQueryValueExW(key, kLastUpdateCheck, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_QWORD || bytes != sizeof value) return 0;
  return value;
}

// A failure is not reported; the next automatic check then goes by the older time.
void WriteLastUpdateCheck(uint64_t when) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExW(key, kLastUpdateCheck, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&when), sizeof when);
  RegCloseKey(key);
}

// DecideUpdate normalises the offered hash in the same way, so a stored "ab cd" equals an offered
// "ABCD".
std::string ReadInstalledSha() { return NormalizeHex(ReadSettingText(L"InstalledSha")); }

std::wstring ManifestAddress() {
  std::wstring address = ReadSettingText(L"UpdateUrl");
  return address.empty() ? kBuiltInManifestAddress : address;
}

void ShowInformation(const std::wstring& text) {
  ActivityScope prompt(Activity::kUpdatePrompt);
  MessageBoxW(nullptr, text.c_str(), L"Quillet", MB_OK | MB_ICONINFORMATION | MB_TOPMOST | MB_SETFOREGROUND);
}

void ShowWarning(const wchar_t* text) {
  ActivityScope prompt(Activity::kUpdatePrompt);
  MessageBoxW(nullptr, text, L"Quillet", MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

bool AskToInstall(const std::wstring& version) {
  std::wstring text = FormatLabel(Tr(L"发现新版本 %ls，要现在下载并安装吗？"), version, 299);
  ActivityScope prompt(Activity::kUpdatePrompt);
  return MessageBoxW(nullptr, text.c_str(), L"Quillet",
                     MB_YESNO | MB_ICONQUESTION | MB_TOPMOST | MB_SETFOREGROUND) == IDYES;
}

bool StartInstaller(const std::wstring& path) {
  // The shell may hand the start to COM objects; they want an apartment on this thread.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Makes the call complete its work before it returns, as this thread ends soon afterwards and
  // runs no message loop to finish it.
  info.fMask = SEE_MASK_NOASYNC;
  info.lpFile = path.c_str();
  info.nShow = SW_SHOWNORMAL;
  bool started = ShellExecuteExW(&info) != FALSE;
  // Only a successful CoInitializeEx may be paired with CoUninitialize; S_FALSE, for an apartment
  // that already existed, counts as success.
  if (SUCCEEDED(com)) CoUninitialize();
  return started;
}

// The verified installer, held from its verification until it has been started: the handle
// lets others read and run the file but not write, rename or delete it.
HANDLE g_held_installer = INVALID_HANDLE_VALUE;

void ReleaseHeldInstaller() {
  if (g_held_installer != INVALID_HANDLE_VALUE) CloseHandle(g_held_installer);
  g_held_installer = INVALID_HANDLE_VALUE;
}

// What the user is told when the update does not reach a started installer.
const wchar_t* FailureText(DownloadResult result) {
  switch (result) {
    case kDownloadReady:
      return L"更新安装器启动失败，可手动运行下载的安装包。";
    case kVerificationFailed:
      return L"更新包校验失败，已放弃本次更新。";
    case kDownloadBlocked:
      return L"上次下载的更新安装包仍在使用中，请关闭它后重试。";
    case kDownloadFailed:
      break;
  }
  return L"更新包下载失败，请检查网络后重试。";
}

void OfferUpdate() {
  if (!AskToInstall(g_pending_update.version)) return;
  DownloadResult result = DownloadUpdate();
  bool started = result == kDownloadReady && StartInstaller(g_pending_update.path);
  ReleaseHeldInstaller();
  if (!started) ShowWarning(Tr(FailureText(result)));
}

std::optional<std::wstring> DownloadFolder() {
  wchar_t base[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base)) || base[0] == 0)
    return std::nullopt;
  std::wstring folder = std::wstring(base) + L"\\Tarvo\\Quillet\\update";
  // Creates missing parent folders too. A folder that already exists comes back as an error code,
  // which the next line accepts.
  int created = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  if (created != ERROR_SUCCESS && created != ERROR_ALREADY_EXISTS && created != ERROR_FILE_EXISTS) return std::nullopt;
  return folder;
}

// How much a download may bring and how long it may take. A test run (QUILLET_TEST_HOOKS=1)
// may make both small, so that their ends can be reached on a test server.
struct DownloadLimits {
  uint64_t ceiling_bytes = kDownloadCeilingBytes;
  ULONGLONG deadline = 0;  // GetTickCount64 value
};

// A test may shorten a limit; 0 keeps it.
uint64_t LimitOrTestHook(const wchar_t* name, uint64_t limit) {
  const uint64_t number = TestHookNumber(name).value_or(0);
  return number == 0 ? limit : number;
}

DownloadLimits LimitsFromNow() {
  DownloadLimits limits;
  limits.ceiling_bytes = LimitOrTestHook(L"QUILLET_TEST_DOWNLOAD_CEILING", kDownloadCeilingBytes);
  limits.deadline = GetTickCount64() + LimitOrTestHook(L"QUILLET_TEST_DOWNLOAD_DEADLINE_MS", kDownloadDeadlineMs);
  return limits;
}

DWORD MillisecondsLeft(const DownloadLimits& limits) {
  ULONGLONG now = GetTickCount64();
  return now >= limits.deadline ? 0 : static_cast<DWORD>(limits.deadline - now);
}

// A Content-Length larger than the ceiling, or one that is not a number, refuses the body
// before any of it is read. Without one the body is counted as it arrives.
bool AnnouncesTooMuch(HINTERNET request, uint64_t ceiling) {
  wchar_t text[32] = {};
  DWORD bytes = sizeof text;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &bytes,
                           WINHTTP_NO_HEADER_INDEX))
    return GetLastError() != ERROR_WINHTTP_HEADER_NOT_FOUND;
  uint64_t length = 0;
  for (const wchar_t* c = text; *c != 0; ++c) {
    if (*c < L'0' || *c > L'9' || length > ceiling) return true;
    length = length * 10 + static_cast<uint64_t>(*c - L'0');
  }
  return length > ceiling;
}

// Writes the body of the response, every piece completely. A failed or empty read ends it and
// what came so far stands (its hash tells); false on a short or failed write, on more bytes
// than the ceiling, and when the deadline passes.
bool WriteBody(HINTERNET request, HANDLE file, const DownloadLimits& limits) {
  std::vector<char> piece(kDownloadReadPiece);
  uint64_t total = 0;
  for (;;) {
    DWORD left = MillisecondsLeft(limits);
    if (left == 0) return false;
    DWORD receive = left < kReceiveTimeoutMs ? left : kReceiveTimeoutMs;
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive);
    // Asking what has arrived first: a read waits until its whole piece is there, which a
    // trickling server would put off past any deadline.
    DWORD available = 0, read = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) return MillisecondsLeft(limits) != 0;
    DWORD wanted = available < piece.size() ? available : static_cast<DWORD>(piece.size());
    if (wanted == 0 || !WinHttpReadData(request, piece.data(), wanted, &read) || read == 0)
      return MillisecondsLeft(limits) != 0;
    total += read;
    if (total > limits.ceiling_bytes) return false;
    DWORD written = 0;
    if (!WriteFile(file, piece.data(), read, &written, nullptr) || written != read) return false;
  }
}

// Fetches the installer into the partial file; false (and no file) on any failure.
bool FetchInto(const std::wstring& partial, const DownloadLimits& limits) {
  HttpGet get;
  if (!OpenGet(g_pending_update.url, get, MillisecondsLeft(limits)) ||
      AnnouncesTooMuch(get.request.Get(), limits.ceiling_bytes))
    return false;
  FileHandle file(CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return false;
  if (!WriteBody(get.request.Get(), file.Get(), limits)) {
    file.Close();
    DeleteFileW(partial.c_str());
    return false;
  }
  return true;
}

// Owns the provider and one hash made from it. hash() is null when either step failed, so a caller
// has a single thing to test; the hash is destroyed before its provider is closed.
class HashAlgorithm {
 public:
  HashAlgorithm() {
    if (BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) algorithm_ = nullptr;
    if (algorithm_ != nullptr && BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0) != 0) hash_ = nullptr;
  }
  HashAlgorithm(const HashAlgorithm&) = delete;
  HashAlgorithm& operator=(const HashAlgorithm&) = delete;
  ~HashAlgorithm() {
    if (hash_ != nullptr) BCryptDestroyHash(hash_);
    if (algorithm_ != nullptr) BCryptCloseAlgorithmProvider(algorithm_, 0);
  }
  BCRYPT_HASH_HANDLE hash() const { return hash_; }

 private:
  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  BCRYPT_HASH_HANDLE hash_ = nullptr;
};

// SHA-256 of an open file from its start, as 64 upper-case hexadecimal digits; none when it
// cannot be computed.
std::optional<std::string> HashFile(HANDLE file) {
  HashAlgorithm sha;
  if (sha.hash() == nullptr) return std::nullopt;
  std::vector<uint8_t> piece(kDownloadReadPiece);
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, piece.data(), static_cast<DWORD>(piece.size()), &read, nullptr) || read == 0) break;
    if (BCryptHashData(sha.hash(), piece.data(), read, 0) != 0) return std::nullopt;
  }
  uint8_t digest[32];
  if (BCryptFinishHash(sha.hash(), digest, sizeof digest, 0) != 0) return std::nullopt;
  return HexDigest(digest);
}

// Deletes the file once its last handle closes.
void DeleteThroughHandle(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// Gives the open file the name, replacing a file of that name: the name changes under the
// handle that keeps everyone else from changing the file.
bool RenameThroughHandle(HANDLE file, const std::wstring& target) {
  std::vector<uint8_t> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  memcpy(rename->FileName, target.c_str(), rename->FileNameLength);
  return SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != FALSE;
}

// True when no file of that name is left, or none was there.
bool RemoveEarlierDownload(const std::wstring& path) {
  return DeleteFileW(path.c_str()) || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

void ClearBusy() {
  EndActivity(Activity::kUpdateCheck);
  g_update_busy.exchange(0);
}

DWORD WINAPI UpdateCheckThreadMain(void* parameter) {
  UpdateCheckThread(parameter != nullptr);
  return 0;
}

}  // namespace

void StartUpdateCheck(bool automatic) {
  if (AskActivity(automatic ? Request::kUpdateCheckAuto : Request::kUpdateCheckManual) != Outcome::kStart) return;
  long idle = 0;
  if (!g_update_busy.compare_exchange_strong(idle, 1)) return;
  BeginActivity(Activity::kUpdateCheck);
  HANDLE thread = CreateThread(nullptr, 0, UpdateCheckThreadMain, automatic ? reinterpret_cast<void*>(1) : nullptr,
                               0, nullptr);
  if (thread == nullptr) {
    ClearBusy();
    return;
  }
  CloseHandle(thread);
}

void UpdateCheckThread(bool automatic) {
  if (automatic && ThrottleSkips(ReadLastUpdateCheck(), NowAsFiletime())) {
    ClearBusy();
    return;
  }
  UpdateDecision decision;
  UpdateManifest manifest;
  // A decision starts as kUnreachable, so a failed fetch needs no branch of its own.
  if (auto body = FetchManifest(ManifestAddress())) {
    manifest = ParseManifest(*body);
    decision = DecideUpdate(manifest, ReadInstalledSha());
  }
  // Recorded before any question is shown, so it counts whatever the user answers. An unreachable
  // service leaves the old time, and the next automatic check is not held back by this attempt.
  if (decision.outcome != UpdateOutcome::kUnreachable) WriteLastUpdateCheck(NowAsFiletime());

  switch (decision.outcome) {
    case UpdateOutcome::kUpdateAvailable:
      // Replaces the whole offer; the empty path drops the installer of an earlier one.
      g_pending_update = {WideFromUtf8(manifest.version), WideFromUtf8(manifest.url), decision.sha256,
                          WideFromUtf8(manifest.notes), L""};
      OfferUpdate();
      ClearBusy();
      break;
    case UpdateOutcome::kUpToDate:
      // Cleared before the message, unlike above, because nothing after it uses g_pending_update;
      // a new check can start while the box is open. Automatic checks say nothing here.
      ClearBusy();
      if (!automatic) ShowInformation(FormatLabel(Tr(L"已是最新版本（Quillet %ls）。"), kProgramVersion, 199));
      break;
    case UpdateOutcome::kUnreachable:
      ClearBusy();
      if (!automatic) ShowInformation(Tr(L"无法连接更新服务，请检查网络后重试。"));
      break;
  }
}

DownloadResult DownloadUpdate() {
  auto folder = DownloadFolder();
  if (!folder) return kDownloadFailed;
  std::wstring name = DownloadFileName(g_pending_update.url);
  std::wstring target = *folder + L"\\" + name;
  std::wstring partial = *folder + L"\\" + PartialDownloadName(name);
  // An earlier download still open under the name would refuse the verified file only after
  // the whole transfer: it is found before anything is fetched.
  if (!RemoveEarlierDownload(target)) return kDownloadBlocked;
  DeleteFileW(partial.c_str());
  if (!FetchInto(partial, LimitsFromNow())) return kDownloadFailed;

  // From here one handle holds the file until the installer has started: the bytes hashed are
  // the bytes that run. It does not write, since a file open for writing cannot be started.
  HANDLE held = CreateFileW(partial.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    DeleteFileW(partial.c_str());
    return kVerificationFailed;
  }
  auto digest = HashFile(held);
  DownloadResult result = !digest || *digest != g_pending_update.sha256 ? kVerificationFailed
                          : RenameThroughHandle(held, target)              ? kDownloadReady
                                                                           : kDownloadFailed;
  if (result != kDownloadReady) {
    DeleteThroughHandle(held);
    CloseHandle(held);
    return result;
  }
  g_held_installer = held;
  g_pending_update.path = target;
  return kDownloadReady;
}
