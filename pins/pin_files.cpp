/*
 * Saves the open pins to their folder and brings them back. SaveAllPins lists each pin's identity
 * and pixels and passes the list to SavePinSet, with WindowsPinFolder doing the file work;
 * RestorePins passes RestoreOne to LoadPinFiles to turn a loaded file into a window. Both
 * directions share g_pin_folder_model, where RestoreOne notes whether a file already matches its
 * pin. New contents are completed under a temporary name and then moved over the pin file, so a
 * failed write leaves the old file in place.
 */
#include "pins/pin_files.h"

#include <shlobj.h>

#include <cstring>

#include "app/dib_section.h"
#include "pins/pin_store.h"
#include "pins/pin_window.h"

namespace {

// What the folder holds as far as this process knows (see PinFolderModel).
PinFolderModel g_pin_folder_model;

// Widens each char by itself, which is right for ASCII, and the names built by PinFileName and
// PinTempFileName are ASCII.
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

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

  bool WriteReplace(size_t index, const PinHeaderBytes& header, const uint8_t* pixels, size_t n) override {
    const std::wstring temp = PathOf(PinTempFileName(index));
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // Flushed before the move, so the pin's name does not come to stand for bytes that have not
    // reached the disk.
    bool ok = WriteAll(file, header.data(), header.size()) && WriteAll(file, pixels, n) && FlushFileBuffers(file);
    // The file was opened without sharing, so the move in Replace would fail while this handle is
    // open.
    CloseHandle(file);
    return Replace(temp, index, ok);
  }

  bool LinkReplace(size_t from, size_t to) override {
    // The later file's bytes are already on disk: a second name for them costs no copy, and
    // the old name stays until the new set is complete, so no gap opens on the way.
    const std::wstring temp = PathOf(PinTempFileName(to));
    const std::wstring source = PathOf(PinFileName(from));
    // CreateHardLinkW fails when the new name exists, so a leftover temporary file has to go
    // first. Usually there is none, and the result is ignored.
    DeleteFileW(temp.c_str());
    // The copy is for file systems that have no hard links.
    bool ok = CreateHardLinkW(temp.c_str(), source.c_str(), nullptr) || CopyFileW(source.c_str(), temp.c_str(), FALSE);
    return Replace(temp, to, ok);
  }

  bool Remove(const std::string& name) override { return DeleteFileW(PathOf(name).c_str()) != FALSE; }

  std::unique_ptr<PinFileReader> Open(size_t index) override {
    // Others may read the file meanwhile, but not write or delete it until the reader is
    // destroyed.
    HANDLE file = CreateFileW(PathOf(PinFileName(index)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<FileReader>(file);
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

  // Another program reading the old file (a backup or a virus scanner) blocks its replacement
  // for a moment: a few tries before the step counts as failed.
  bool Replace(const std::wstring& temp, size_t index, bool ready) {
    const std::wstring target = PathOf(PinFileName(index));
    // With `ready` false no move is tried and only the temporary file is removed. Otherwise up to
    // five tries, each failure followed by 20 ms, so about 100 ms of waiting at worst before the
    // old file is left as it is.
    for (int attempt = 0; ready && attempt < 5; ++attempt) {
      if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
      Sleep(20);
    }
    DeleteFileW(temp.c_str());
    return false;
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

void RestoreOne(RestoredPinFile& file) {
  const PinFileHeader& h = file.header;
  const int32_t w = static_cast<int32_t>(h.width), height = static_cast<int32_t>(h.height);
  uint8_t* bits = nullptr;
  HBITMAP dib = CreateTopDown32Dib(w, height, &bits);
  if (dib == nullptr) return;
  // The file and the top-down bitmap both start with the top row and have no padding at 4 bytes a
  // pixel, so one copy is enough.
  std::memcpy(bits, file.pixels.data(), file.pixels.size());
  // The file holds one picture and no annotations, so the same bitmap is passed for both images
  // and the snapshot is null.
  PinWindow* pin = CreatePinUnsaved(dib, w, height, dib, nullptr, h.has_alpha);
  DeleteObject(dib);
  if (pin == nullptr) return;
  // The stored look is put in place before RenderPin and ShowWindow, so the pin does not first
  // appear with default values.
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
  // A version 1 or 2 file cannot match, since the encoded header says version 3. A scale or
  // opacity that was clamped on reading differs as well.
  bool same = identity.header == file.raw_header &&
              std::memcmp(pin->pixels, file.pixels.data(), file.pixels.size()) == 0;
  g_pin_folder_model[file.index] = same ? std::optional<PinFileIdentity>(identity) : std::nullopt;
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

void SaveAllPins() {
  const std::wstring folder_path = GetPinsFolder();
  CreateFolderChain(folder_path);
  std::vector<PinToSave> pins;
  for (const PinWindow* pin : g_pins) {
    PinToSave entry;
    entry.identity = IdentityOf(pin);
    // A pin without pixels still gets its entry, so the list keeps the order and length of g_pins.
    if (pin->pixels != nullptr && pin->width > 0 && pin->height > 0) {
      // Borrowed from the pin, not copied: the pins must stay as they are until SavePinSet
      // returns.
      entry.pixels = pin->pixels;
      entry.pixel_bytes = PinPixelBytes(static_cast<uint32_t>(pin->width), static_cast<uint32_t>(pin->height));
    }
    pins.push_back(entry);
  }
  WindowsPinFolder folder(folder_path);
  SavePinSet(folder, g_pin_folder_model, pins);
}

void RestorePins() {
  const std::wstring folder_path = GetPinsFolder();
  CreateFolderChain(folder_path);
  WindowsPinFolder folder(folder_path);
  LoadPinFiles(folder, RestoreOne);
}
