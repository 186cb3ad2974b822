#pragma once
// Saving the pin set so that no moment of a crash loses a pin, and reading it back. Every file
// is written under a temporary name, flushed and moved over the old one in one step; a pin
// that only changed its index (a pin before it was closed) gets the old file's bytes by a link
// instead of a rewrite; files of indexes that no longer exist go only after the new set is
// complete. Only files whose content or index changed are touched, and the folder then holds
// exactly what a full rewrite would have left. Portable: the folder is reached through
// PinFolder, which the Win32 layer (and the benchmarks, with plain files) implement.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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

// What the program knows the folder holds: for each index present, its identity when known.
using PinFolderModel = std::map<size_t, std::optional<PinFileIdentity>>;

// Steps in order: for each list index ascending, nothing when the file already holds that pin,
// else a link from the file that does, else a write; then the removal of files at indexes past
// the list, ascending (a gap right after the list hides the rest should a crash come between).
std::vector<PinSaveStep> PlanPinSave(const PinFolderModel& disk, const std::vector<PinToSave>& pins);

class PinFileReader {
 public:
  virtual ~PinFileReader() = default;
  virtual uint64_t Size() = 0;
  // Reads up to n bytes from the current position; the count read.
  virtual size_t Read(uint8_t* target, size_t n) = 0;
};

class PinFolder {
 public:
  virtual ~PinFolder() = default;
  // Names of the files in the folder (any name).
  virtual std::vector<std::string> List() = 0;
  // Writes header and pixels to a temporary file, flushes it and moves it over pin_<index>.bin.
  virtual bool WriteReplace(size_t index, const PinHeaderBytes& header, const uint8_t* pixels, size_t n) = 0;
  // Makes pin_<to>.bin hold the bytes of pin_<from>.bin, replacing it in one step.
  virtual bool LinkReplace(size_t from, size_t to) = 0;
  virtual bool Remove(const std::string& name) = 0;
  virtual std::unique_ptr<PinFileReader> Open(size_t index) = 0;
};

// Saves the list and keeps `model` up to date with what the folder now holds. Leftover
// temporary files and stray "pin_*.bin" names are removed at the end, files past the list only
// when every pin's file is in place (a failed step leaves them for the next save).
void SavePinSet(PinFolder& folder, PinFolderModel& model, const std::vector<PinToSave>& pins);

struct RestoredPinFile {
  size_t index = 0;
  PinFileHeader header;  // after the range fixes of the reader
  PinHeaderBytes raw_header{};  // the file's first 43 bytes as stored
  std::vector<uint8_t> pixels;
};
// Reads pin_0.bin, pin_1.bin, ... up to 64 files, stopping at the first that cannot be opened;
// damaged files are skipped. Each good one goes to `take`.
void LoadPinFiles(PinFolder& folder, const std::function<void(RestoredPinFile&)>& take);
