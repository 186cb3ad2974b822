#include "pins/pin_files.h"

#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "app/dib_section.h"
#include "pins/pin_store.h"
#include "pins/pin_window.h"

namespace {

// What the folder holds as far as this process knows (see PinFolderModel).
PinFolderModel g_pin_folder_model;
// Held open, unshared, for the life of the process: one writer per pins folder, also across
// sessions of one user (the single-instance mutex is per session). The system closes it
// whatever way the process ends.
HANDLE g_pins_lock = INVALID_HANDLE_VALUE;
bool g_pins_held_elsewhere = false;

// Widens each char by itself, which is right for ASCII, and the names built by PinFileName and
// PinTempFileName are ASCII.
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

bool ClaimPinsFolder(const std::wstring& folder) {
  const std::wstring path = folder + L"\\" + Widen(std::string(kPinsLockFileName));
  g_pins_lock = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  // A folder that cannot be made fails every read and write anyway; only another holder counts.
  g_pins_held_elsewhere = g_pins_lock == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
  return !g_pins_held_elsewhere;
}

std::string Narrow(const wchar_t* s) {
  std::string out;
  // Windows allows no '?' in file names, so a replaced character cannot produce the name of some
  // other existing file.
  for (; *s != 0; ++s) out += *s < 128 ? static_cast<char>(*s) : '?';
  return out;
}

// Owns the handle: destroying the reader closes the file.
class FileReader : public PinFileReader {
 public:
  explicit FileReader(HANDLE file) : file_(file) {}
  ~FileReader() override { CloseHandle(file_); }
  uint64_t Size() override {
    LARGE_INTEGER size{};
    // A size that cannot be read counts as 0, like an empty file.
    return GetFileSizeEx(file_, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
  }
  size_t Read(uint8_t* target, size_t n) override {
    size_t total = 0;
    while (total < n) {
      // ReadFile takes a 32-bit count, so large blocks go in pieces of at most 1 GiB. A result
      // below n means the file ended or a read failed.
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(n - total, 0x40000000));
      DWORD got = 0;
      if (!ReadFile(file_, target + total, chunk, &got, nullptr) || got == 0) break;
      total += got;
    }
    return total;
  }

 private:
  HANDLE file_;
};

class WindowsPinFolder : public PinFolder {
 public:
  explicit WindowsPinFolder(std::wstring folder) : folder_(std::move(folder)) {}

  std::vector<std::string> List() override {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder_ + L"\\*").c_str(), &found);
    // A folder that cannot be searched gives an empty list, the same as one without files.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(Narrow(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  }

  bool CreateNew(const std::string& name, const PinHeaderBytes& header, const uint8_t* pixels, size_t n) override {
    HANDLE file = CreateFileW(PathOf(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = WriteAll(file, header.data(), header.size()) && WriteAll(file, pixels, n) && FlushFileBuffers(file);
    CloseHandle(file);
    return ok;
  }

  bool Link(const std::string& existing, const std::string& name) override {
    // The later file's bytes are already on disk: a second name for them costs no copy.
    const std::wstring source = PathOf(existing), target = PathOf(name);
    return CreateHardLinkW(target.c_str(), source.c_str(), nullptr) ||
           CopyFileW(source.c_str(), target.c_str(), TRUE);
  }

  // Another program reading the old file (a backup or a virus scanner) blocks its replacement
  // for a moment: a few tries before the step counts as failed.
  bool MoveReplace(const std::string& from, const std::string& to) override {
    const std::wstring source = PathOf(from), target = PathOf(to);
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
      Sleep(20);
    }
    return false;
  }

  bool Remove(const std::string& name) override { return DeleteFileW(PathOf(name).c_str()) != FALSE; }

  // Only a file that is not there ends the restore; one held by another program gets a few
  // tries and is then kept unread.
  PinFileOpening Open(size_t index) override {
    PinFileOpening opening;
    const std::wstring path = PathOf(PinFileName(index));
    for (int attempt = 0; attempt < 5; ++attempt) {
      HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        opening.reader = std::make_unique<FileReader>(file);
        return opening;
      }
      DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        opening.missing = true;
        return opening;
      }
      Sleep(20);
    }
    return opening;
  }

 private:
  std::wstring PathOf(const std::string& name) const { return folder_ + L"\\" + Widen(name); }

  static bool WriteAll(HANDLE file, const uint8_t* data, size_t n) {
    while (n > 0) {
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(n, 0x40000000));
      DWORD written = 0;
      // A write of zero bytes counts as failure; otherwise the loop might never end.
      if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
      data += written;
      n -= written;
    }
    return true;
  }

  std::wstring folder_;
};

PinFileHeader HeaderOf(const PinWindow* pin) {
  PinFileHeader h;
  h.width = static_cast<uint32_t>(pin->width);
  h.height = static_cast<uint32_t>(pin->height);
  h.x = pin->position.x;
  h.y = pin->position.y;
  h.scale = pin->scale;
  h.tile = pin->tile;
  h.focus_x = pin->tile_focus.x;
  h.focus_y = pin->tile_focus.y;
  h.border_colour = pin->border_colour;
  h.opacity = pin->opacity;
  h.has_alpha = pin->has_alpha;
  return h;
}

// The encoded header is part of the identity, so moving, zooming or fading a pin changes it even
// when the picture stays the same.
PinFileIdentity IdentityOf(const PinWindow* pin) {
  return PinFileIdentity{pin->id, pin->image_generation, EncodePinHeader(HeaderOf(pin))};
}

RestoredPinOutcome RestoreOne(RestoredPinFile& file) {
  RestoredPinOutcome outcome;
  const PinFileHeader& h = file.header;
  const int32_t w = static_cast<int32_t>(h.width), height = static_cast<int32_t>(h.height);
  uint8_t* bits = nullptr;
  HBITMAP dib = CreateTopDown32Dib(w, height, &bits);
  if (dib == nullptr) return outcome;
  std::memcpy(bits, file.pixels.data(), file.pixels.size());
  PinWindow* pin = nullptr;
  try {
    pin = CreatePinUnsaved(dib, w, height, dib, nullptr, h.has_alpha);
  } catch (const std::bad_alloc&) {
    pin = nullptr;  // no memory for this pin now: its file stays for a later start
  }
  DeleteObject(dib);
  if (pin == nullptr) return outcome;
  pin->border_colour = h.border_colour;
  pin->position = Point{h.x, h.y};
  pin->opacity = h.opacity;
  pin->scale = h.scale;
  pin->tile = h.tile;
  pin->tile_focus = Point{h.focus_x, h.focus_y};
  RenderPin(pin);
  ShowWindow(pin->window, SW_SHOWNOACTIVATE);
  // The file is known to hold this pin only when a save would write exactly its bytes.
  PinFileIdentity identity = IdentityOf(pin);
  bool same = identity.header == file.raw_header &&
              std::memcmp(pin->pixels, file.pixels.data(), file.pixels.size()) == 0;
  outcome.created = true;
  if (!same) identity.image_generation = kStaleGeneration;
  outcome.identity = identity;
  return outcome;
}

}  // namespace

std::wstring GetPinsFolder() {
  wchar_t base[MAX_PATH] = {};
  // On failure the path starts with a backslash, and CreateFolderChain then returns at once
  // because it finds no drive letter.
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base))) base[0] = 0;
  return std::wstring(base) + L"\\Tarvo\\Quillet\\pins";
}

void CreateFolderChain(const std::wstring& path) {
  if (path.size() < 2 || path[1] != L':') return;
  // Runs one past the last character so the full path is created too: for C:\A\B it makes C:\A,
  // then C:\A\B. The bare "C:" is skipped, and folders that exist already just fail.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != L'\\') continue;
    std::wstring prefix = path.substr(0, i);
    if (prefix.size() > 2) CreateDirectoryW(prefix.c_str(), nullptr);
  }
}

namespace {

// A save whose step failed (another program held a file past the retries) is tried again until
// one completes: a close or a move is never left undone on disk until the next change. The wait
// doubles while saves keep failing, so a file held for good costs the message loop little.
constexpr UINT kFirstSaveRetryMs = 1000, kLongestSaveRetryMs = 60000;
UINT_PTR g_save_retry_timer = 0;
UINT g_save_retry_ms = kFirstSaveRetryMs;

void CALLBACK RetryPinSave(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  g_save_retry_timer = 0;
  SaveAllPins();
}

void ScheduleSaveRetry(bool complete) {
  if (complete) {
    if (g_save_retry_timer != 0) KillTimer(nullptr, g_save_retry_timer);
    g_save_retry_timer = 0;
    g_save_retry_ms = kFirstSaveRetryMs;
  } else if (g_save_retry_timer == 0) {
    g_save_retry_timer = SetTimer(nullptr, 0, g_save_retry_ms, RetryPinSave);
    g_save_retry_ms = std::min(g_save_retry_ms * 2, kLongestSaveRetryMs);
  }
}

}  // namespace

void SaveAllPins() {
  if (g_pins_held_elsewhere) return;
  const std::wstring folder_path = GetPinsFolder();
  CreateFolderChain(folder_path);
  std::vector<PinToSave> pins;
  for (const PinWindow* pin : g_pins) {
    PinToSave entry;
    entry.identity = IdentityOf(pin);
    if (pin->pixels != nullptr && pin->width > 0 && pin->height > 0) {
      entry.pixels = pin->pixels;
      entry.pixel_bytes = PinPixelBytes(static_cast<uint32_t>(pin->width), static_cast<uint32_t>(pin->height));
    }
    pins.push_back(entry);
  }
  WindowsPinFolder folder(folder_path);
  ScheduleSaveRetry(SavePinSet(folder, g_pin_folder_model, pins));
}

void RestorePins() {
  const std::wstring folder_path = GetPinsFolder();
  CreateFolderChain(folder_path);
  if (!ClaimPinsFolder(folder_path)) return;
  WindowsPinFolder folder(folder_path);
  LoadPinFiles(folder, g_pin_folder_model, RestoreOne);
}

bool PinsArePersistent() { return !g_pins_held_elsewhere; }
