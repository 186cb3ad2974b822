#pragma once
// Saving the pin set so that no moment of a crash loses a pin, and reading it back. Every file
// is written under a temporary name that did not exist before, flushed and moved over the old
// one in one step; a pin that only changed its index (a pin before it was closed) gets the old
// file's bytes by a link instead of a rewrite; files of indexes that no longer exist go only
// after the new set is complete. Only files whose content or index changed are touched, and the
// folder then holds exactly what a full rewrite would have left. A step that fails ends the
// save: no later step may replace a file that still holds the only copy of a pin. Portable: the
// folder is reached through PinFolder, which the Win32 layer (and the benchmarks and tests)
// implement.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pins/pin_file_format.h"

// What decides a file's bytes: the pin, the version of its picture, and its header.
struct PinFileIdentity {
  uint64_t pin_id = 0;
  uint64_t image_generation = 0;
  PinHeaderBytes header{};
  friend bool operator==(const PinFileIdentity&, const PinFileIdentity&) = default;
};

struct PinToSave {
  PinFileIdentity identity;
  const uint8_t* pixels = nullptr;  // width * height * 4 bytes; null: the pin is not written
  size_t pixel_bytes = 0;
};

enum class PinSaveStepKind { kWrite, kLink, kRemove };
struct PinSaveStep {
  PinSaveStepKind kind = PinSaveStepKind::kWrite;
  size_t index = 0;   // the file written, replaced or removed
  size_t source = 0;  // kWrite: position in the pin list; kLink: the file whose bytes it takes
  friend bool operator==(const PinSaveStep&, const PinSaveStep&) = default;
};

// What the program knows the folder holds.
struct PinFolderModel {
  // For each index present, its identity when known.
  std::map<size_t, std::optional<PinFileIdentity>> files;
  // Files that exist but could not be read at the restore (held open by another program, a
  // later format, or too big for the memory left): whatever they hold may be a pin, so they are
  // never replaced before their bytes have a second name past the list, and no gap may open
  // before them.
  std::set<size_t> unread;
};

// Steps in order: for each list index ascending, nothing when the file already holds that pin,
// else a link from the file that does, else a write; a file about to be replaced that is
// unread, or holds the only copy of a pin a later index needs, is first linked to the first
// later index that is free or may be replaced (so it never stands beyond a gap). Then the removal of files at indexes
// past the list, ascending (a gap right after the list hides the rest should a crash come
// between); while a file is unread, only of those past the last unread one.
std::vector<PinSaveStep> PlanPinSave(const PinFolderModel& disk, const std::vector<PinToSave>& pins);

class PinFileReader {
 public:
  virtual ~PinFileReader() = default;
  virtual uint64_t Size() = 0;
  // Reads up to n bytes from the current position; the count read.
  virtual size_t Read(uint8_t* target, size_t n) = 0;
};

struct PinFileOpening {
  std::unique_ptr<PinFileReader> reader;  // null when the file could not be opened
  bool missing = false;                   // the file does not exist (any other failure: false)
};

// The folder's primitive operations, each one step a crash may come after.
class PinFolder {
 public:
  virtual ~PinFolder() = default;
  // Names of the files in the folder (any name).
  virtual std::vector<std::string> List() = 0;
  // Makes a file that did not exist, writes header and pixels and flushes it; fails (writing
  // nothing) when the name exists.
  virtual bool CreateNew(const std::string& name, const PinHeaderBytes& header, const uint8_t* pixels,
                         size_t n) = 0;
  // Gives the bytes of `existing` the new name `name` (a second name of the same storage, or a
  // copy where links are not possible); fails when `name` exists.
  virtual bool Link(const std::string& existing, const std::string& name) = 0;
  // Renames `from` to `to`, replacing `to` in one step.
  virtual bool MoveReplace(const std::string& from, const std::string& to) = 0;
  virtual bool Remove(const std::string& name) = 0;
  // pin_<index>.bin for reading.
  virtual PinFileOpening Open(size_t index) = 0;
};

// pin_<index>.bin replaced by a new file of header and pixels, through a fresh temporary.
bool WritePinFile(PinFolder& folder, size_t index, const PinHeaderBytes& header, const uint8_t* pixels, size_t n);
// pin_<to>.bin replaced by the bytes of pin_<from>.bin, through a fresh temporary.
bool LinkPinFile(PinFolder& folder, size_t from, size_t to);

// Saves the list and keeps `model` up to date with what the folder now holds. Temporary files
// left by an earlier end are removed first (one may be a second name of a pin's file); stray
// "pin_*.bin" names are removed at the end, and only when every step succeeded and no file is
// unread. False when a step or a stray's removal failed: the folder is not yet what the list
// asks, and the save is to be tried again.
bool SavePinSet(PinFolder& folder, PinFolderModel& model, const std::vector<PinToSave>& pins);

struct RestoredPinFile {
  size_t index = 0;
  PinFileHeader header;  // after the range fixes of the reader
  PinHeaderBytes raw_header{};  // the file's first 43 bytes as stored
  std::vector<uint8_t> pixels;
};
// The generation of a file that belongs to a pin but whose bytes a save would not write again
// (values brought into range at the restore): it is rewritten, yet counts as that pin's copy
// until the new file is in place.
constexpr uint64_t kStaleGeneration = UINT64_MAX;

// What became of a good file: a pin and the identity of its file (kStaleGeneration when a save
// would not write exactly the file's bytes), or no pin (no memory or no window for it: the
// file is kept as unread). `take` may throw std::bad_alloc, which counts as no pin.
struct RestoredPinOutcome {
  bool created = false;
  std::optional<PinFileIdentity> identity;
};
// Removes leftover temporary files, then reads pin_0.bin, pin_1.bin, ... up to 64 files,
// stopping at the first that does not exist; a file that exists but cannot be opened or read
// into memory is skipped and marked unread, damaged files are skipped. Each good one goes to
// `take`. `model` starts afresh with what was found.
void LoadPinFiles(PinFolder& folder, PinFolderModel& model,
                  const std::function<RestoredPinOutcome(RestoredPinFile&)>& take);
