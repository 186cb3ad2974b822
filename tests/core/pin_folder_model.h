#pragma once
// A pins folder in memory that behaves as NTFS does where it matters: a link is a second name of
// the same storage (writing through one name changes what the other shows), a new file fails
// when its name exists, a move replaces in one step. Steps can be made to fail, one open can be
// refused as another program holding the file would, and the folder can go down after a given
// number of steps: every later step then does nothing, as after the process ended there.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pins/pin_store.h"

class SharedStorageFolder : public PinFolder {
 public:
  using Bytes = std::vector<uint8_t>;
  std::map<std::string, std::shared_ptr<Bytes>> files;
  std::set<size_t> refused_opens;           // exist but cannot be opened
  std::function<bool(uint64_t step)> fail;  // a step that fails without effect
  int64_t steps_until_down = -1;            // -1: never goes down
  uint64_t steps = 0;
  bool down = false;

  // The process ends and a new one starts on the same folder.
  void Restart() {
    down = false;
    steps_until_down = -1;
  }
  Bytes Content(const std::string& name) const {
    auto f = files.find(name);
    return f == files.end() ? Bytes{} : *f->second;
  }
  // Every name with its bytes (names of one storage show the same bytes).
  std::map<std::string, Bytes> Snapshot() const {
    std::map<std::string, Bytes> out;
    for (const auto& f : files) out[f.first] = *f.second;
    return out;
  }

  std::vector<std::string> List() override {
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.first);
    return names;
  }
  bool CreateNew(const std::string& name, const PinHeaderBytes& header, const uint8_t* pixels, size_t n) override {
    if (!Step() || files.count(name) != 0) return false;
    auto bytes = std::make_shared<Bytes>(header.begin(), header.end());
    bytes->insert(bytes->end(), pixels, pixels + n);
    files[name] = bytes;
    return true;
  }
  bool Link(const std::string& existing, const std::string& name) override {
    if (!Step() || files.count(name) != 0) return false;
    auto f = files.find(existing);
    if (f == files.end()) return false;
    files[name] = f->second;
    return true;
  }
  bool MoveReplace(const std::string& from, const std::string& to) override {
    if (!Step()) return false;
    auto f = files.find(from);
    if (f == files.end()) return false;
    std::shared_ptr<Bytes> storage = f->second;
    files.erase(f);
    files[to] = storage;
    return true;
  }
  bool Remove(const std::string& name) override { return Step() && files.erase(name) != 0; }

  class Reader : public PinFileReader {
   public:
    explicit Reader(std::shared_ptr<Bytes> b) : bytes_(std::move(b)) {}
    uint64_t Size() override { return bytes_->size(); }
    size_t Read(uint8_t* target, size_t n) override {
      size_t k = std::min(n, bytes_->size() - at_);
      std::copy(bytes_->begin() + static_cast<std::ptrdiff_t>(at_),
                bytes_->begin() + static_cast<std::ptrdiff_t>(at_ + k), target);
      at_ += k;
      return k;
    }

   private:
    std::shared_ptr<Bytes> bytes_;
    size_t at_ = 0;
  };
  PinFileOpening Open(size_t index) override {
    PinFileOpening opening;
    auto f = files.find(PinFileName(index));
    if (f == files.end()) {
      opening.missing = true;
    } else if (refused_opens.count(index) == 0 && !down) {
      opening.reader = std::make_unique<Reader>(f->second);
    }
    return opening;
  }

 private:
  // A mutating step: false when the folder is down or the step is made to fail.
  bool Step() {
    if (down) return false;
    if (steps_until_down == 0) {
      down = true;
      return false;
    }
    if (steps_until_down > 0) --steps_until_down;
    uint64_t number = steps++;
    return !(fail && fail(number));
  }
};

// Pins as the program holds them, saved into and restored from a folder.
struct ModelPin {
  uint64_t id = 0;
  uint64_t generation = 0;
  PinFileHeader header;
  std::vector<uint8_t> pixels;
  // The bytes a save writes for this pin.
  std::vector<uint8_t> FileBytes() const {
    PinHeaderBytes h = EncodePinHeader(header);
    std::vector<uint8_t> out(h.begin(), h.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
  }
};

inline ModelPin MakeModelPin(uint64_t id, uint32_t width = 2, uint32_t height = 2) {
  ModelPin p;
  p.id = id;
  p.header.width = width;
  p.header.height = height;
  p.header.x = static_cast<int32_t>(id * 10);
  p.pixels.assign(PinPixelBytes(width, height), static_cast<uint8_t>(id * 37 + 1));
  return p;
}

inline std::vector<PinToSave> PinsToSave(const std::vector<ModelPin>& pins) {
  std::vector<PinToSave> out;
  for (const ModelPin& p : pins) {
    PinToSave s;
    s.identity = PinFileIdentity{p.id, p.generation, EncodePinHeader(p.header)};
    s.pixels = p.pixels.data();
    s.pixel_bytes = p.pixels.size();
    out.push_back(s);
  }
  return out;
}

// A start of the program: the pins read back, each with a fresh id as the program gives them.
inline std::vector<ModelPin> RestoreModelPins(PinFolder& folder, PinFolderModel& model, uint64_t& next_id) {
  std::vector<ModelPin> pins;
  LoadPinFiles(folder, model, [&](RestoredPinFile& f) {
    ModelPin p;
    p.id = next_id++;
    p.header = f.header;
    p.header.version = kPinFileVersion;
    p.pixels = f.pixels;
    RestoredPinOutcome outcome;
    outcome.created = true;
    PinHeaderBytes encoded = EncodePinHeader(p.header);
    outcome.identity = PinFileIdentity{p.id, encoded == f.raw_header ? 0 : kStaleGeneration, encoded};
    pins.push_back(std::move(p));
    return outcome;
  });
  return pins;
}
