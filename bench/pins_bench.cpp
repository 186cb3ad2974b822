// Pin files with twenty 1920 x 1080 pins open: the save after one more pin is created writes
// that one file (bytes written and time as a ratio to writing one pin file alone, same run),
// and the restore of the twenty at start (time as a ratio to reading their bytes with plain
// reads). Plain files in a temporary folder, written the way the program writes them:
// temporary name, flushed, renamed over the old one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pins/pin_store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr uint32_t kW = 1920, kH = 1080;
constexpr size_t kOpenPins = 20;

// Backs the pin store with a real directory: each name passed in is joined to folder_. The file
// operations report failure through their return value, while the constructor and List use the
// throwing std::filesystem calls.
class PosixPinFolder : public PinFolder {
 public:
  explicit PosixPinFolder(fs::path folder) : folder_(std::move(folder)) { fs::create_directories(folder_); }
  // Header plus pixel bytes of the files CreateNew finished. Links, renames and failed writes add
  // nothing, so after a reset to 0 it shows what one save really wrote.
  size_t bytes_written = 0;

  std::vector<std::string> List() override {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    return names;
  }
  // O_EXCL makes the open fail when the name is already taken, so an existing file is never
  // overwritten here.
  bool CreateNew(const std::string& name, const PinHeaderBytes& header, const uint8_t* pixels, size_t n) override {
    int fd = open((folder_ / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    // Stops at the first step that fails. The fdatasync puts the flush to the device inside the
    // measured time, both for the save and for the single file it is compared with.
    bool ok = WriteAll(fd, header.data(), header.size()) && WriteAll(fd, pixels, n) && fdatasync(fd) == 0;
    close(fd);
    if (ok) bytes_written += header.size() + n;
    return ok;
  }
  // A hard link gives the same data a second name without copying pixels, and fails if that name
  // exists.
  bool Link(const std::string& existing, const std::string& name) override {
    return link((folder_ / existing).c_str(), (folder_ / name).c_str()) == 0;
  }
  // rename swaps the new file in atomically, so a reader sees either the old content or the new.
  bool MoveReplace(const std::string& from, const std::string& to) override {
    return rename((folder_ / from).c_str(), (folder_ / to).c_str()) == 0;
  }
  bool Remove(const std::string& name) override { return unlink((folder_ / name).c_str()) == 0; }
  // Owns the descriptor and closes it when destroyed.
  class Reader : public PinFileReader {
   public:
    explicit Reader(int fd) : fd_(fd) {}
    ~Reader() override { close(fd_); }
    uint64_t Size() override {
      struct stat st {};
      return fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }
    size_t Read(uint8_t* target, size_t n) override { return ReadAll(fd_, target, n); }

   private:
    int fd_;
  };
  // Three outcomes: a reader, missing set when no such file exists, or neither when the open
  // failed for another reason.
  PinFileOpening Open(size_t index) override {
    PinFileOpening opening;
    int fd = open((folder_ / PinFileName(index)).c_str(), O_RDONLY);
    if (fd < 0) {
      opening.missing = errno == ENOENT;
      return opening;
    }
    opening.reader = std::make_unique<Reader>(fd);
    return opening;
  }
  // read may return less than asked, so it loops until n bytes, end of file or an error; the last
  // two show as a short count. It is static so that the plain-read baseline can use the same loop.
  static size_t ReadAll(int fd, uint8_t* target, size_t n) {
    size_t total = 0;
    while (total < n) {
      ssize_t got = read(fd, target + total, n - total);
      if (got <= 0) break;
      total += static_cast<size_t>(got);
    }
    return total;
  }

 private:
  static bool WriteAll(int fd, const uint8_t* data, size_t n) {
    while (n > 0) {
      ssize_t w = write(fd, data, n);
      if (w <= 0) return false;
      data += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }
  fs::path folder_;
};

// entry.pixels is a raw pointer into a pixels buffer. Copying an OpenPin copies that pointer too,
// so the copy still refers to the source's buffer until it is set again.
struct OpenPin {
  std::vector<uint8_t> pixels;
  PinToSave entry;
};

std::vector<OpenPin> MakePins(size_t n) {
  std::vector<OpenPin> pins(n);
  for (size_t i = 0; i < n; ++i) {
    // The fill differs per pin: pin 0 gets 3, pin 1 gets 14 and pin 20 gets 223, still within a
    // byte.
    pins[i].pixels.assign(PinPixelBytes(kW, kH), static_cast<uint8_t>(i * 11 + 3));
    PinFileHeader h;
    h.width = kW;
    h.height = kH;
    h.x = static_cast<int32_t>(i * 10);
    pins[i].entry.identity = PinFileIdentity{i + 1, 0, EncodePinHeader(h)};
  }
  for (OpenPin& p : pins) {
    p.entry.pixels = p.pixels.data();
    p.entry.pixel_bytes = p.pixels.size();
  }
  return pins;
}

// Copies the entries but not the pixels, so pins must outlive the result.
std::vector<PinToSave> Entries(const std::vector<OpenPin>& pins) {
  std::vector<PinToSave> out;
  for (const OpenPin& p : pins) out.push_back(p.entry);
  return out;
}

// The process id keeps concurrent runs apart. Only leftovers are removed here; the PosixPinFolder
// constructor creates the directory.
fs::path Scratch(const char* name) {
  fs::path dir = fs::temp_directory_path() / (std::string("quillet-pins-bench-") + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  return dir;
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Save after creating the 21st pin vs writing one pin file alone.
void BM_PinSaveOnCreate(benchmark::State& state) {
  std::vector<OpenPin> pins = MakePins(kOpenPins + 1);
  fs::path dir = Scratch("create");
  double save_s = 0, one_s = 0, bytes = 0, one_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // An empty folder and a new model each time make the last pin a new one in every iteration.
    fs::remove_all(dir);
    PosixPinFolder folder(dir);
    PinFolderModel model;
    std::vector<OpenPin> open(pins.begin(), pins.begin() + kOpenPins);
    for (OpenPin& p : open) p.entry.pixels = p.pixels.data();
    SavePinSet(folder, model, Entries(open));
    // Drops the bytes of the first twenty files, which were only setup.
    folder.bytes_written = 0;
    open.push_back(pins[kOpenPins]);
    open.back().entry.pixels = open.back().pixels.data();
    std::vector<PinToSave> all = Entries(open);
    sync();  // both timed writes start with no other dirty data waiting
    state.ResumeTiming();
    Clock::time_point t0 = Clock::now();
    SavePinSet(folder, model, all);
    Clock::time_point t1 = Clock::now();
    bytes = static_cast<double>(folder.bytes_written);
    state.PauseTiming();
    // Lies inside dir, so the same remove_all clears it.
    PosixPinFolder alone(dir / "alone");
    sync();
    Clock::time_point t2 = Clock::now();
    WritePinFile(alone, 0, all.back().identity.header, all.back().pixels, all.back().pixel_bytes);
    Clock::time_point t3 = Clock::now();
    one_bytes = static_cast<double>(alone.bytes_written);
    state.ResumeTiming();
    save_s += Seconds(t0, t1);
    one_s += Seconds(t2, t3);
  }
  fs::remove_all(dir);
  state.counters["bytes_written"] = bytes;
  // 1 means the save wrote as much as one pin file; rewriting all 21 would give 21.
  state.counters["bytes_vs_one_file"] = bytes / one_bytes;
  state.counters["time_vs_one_file_write"] = save_s / one_s;
}
BENCHMARK(BM_PinSaveOnCreate)->Unit(benchmark::kMillisecond)->Iterations(3);

// Restoring twenty pins vs reading their bytes.
void BM_PinRestore(benchmark::State& state) {
  std::vector<OpenPin> pins = MakePins(kOpenPins);
  fs::path dir = Scratch("restore");
  PosixPinFolder folder(dir);
  PinFolderModel model;
  SavePinSet(folder, model, Entries(pins));
  double restore_s = 0, read_s = 0;
  // Holds one whole file, header and pixels, and is allocated before timing starts.
  std::vector<uint8_t> buffer(kPinHeaderSize + PinPixelBytes(kW, kH));
  for (auto _ : state) {
    size_t restored = 0;
    Clock::time_point t0 = Clock::now();
    // A new model per pass, so nothing carries over from the previous restore.
    PinFolderModel loaded;
    LoadPinFiles(folder, loaded, [&](RestoredPinFile& f) {
      restored += f.pixels.size() > 0;
      return RestoredPinOutcome{true, std::nullopt};
    });
    Clock::time_point t1 = Clock::now();
    for (size_t i = 0; i < kOpenPins; ++i) {
      int fd = open((dir / PinFileName(i)).c_str(), O_RDONLY);
      PosixPinFolder::ReadAll(fd, buffer.data(), buffer.size());
      close(fd);
    }
    Clock::time_point t2 = Clock::now();
    // Keeps the count, and so the callback's check of the pixels, from being optimized away.
    benchmark::DoNotOptimize(restored);
    restore_s += Seconds(t0, t1);
    read_s += Seconds(t1, t2);
  }
  fs::remove_all(dir);
  state.counters["time_vs_plain_reads"] = restore_s / read_s;
}
BENCHMARK(BM_PinRestore)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
