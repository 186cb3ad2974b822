/*
 * Runs SavePinSet and LoadPinFiles against a folder held in memory, checking both the steps a save
 * takes and the files it leaves. Test pins become PinToSave records, which a save compares with
 * the PinFolderModel left by the save before, so a test has to keep passing the same folder and
 * model together. The folder's log shows which files were written, linked or removed, and
 * FullRewrite supplies the contents to expect. Restore cases edit the file map between saving and
 * loading to imitate damage and gaps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "pins/pin_store.h"

namespace {

// A folder in memory that records what each save did.
class MemoryFolder : public PinFolder {
 public:
  std::map<std::string, std::vector<uint8_t>> files;
  // Grows in WriteReplace only. A link adds nothing, so a zero here after a save proves that no
  // pixels were written again.
  size_t bytes_written = 0;
  std::vector<std::string> log;
  bool refuse_replacements = false;  // as when another program holds the files open

  std::vector<std::string> List() override {
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.first);
    return names;
  }
  // Stores the header with the pixels straight after it, the layout the restore reads back. It
  // does not look at refuse_replacements, so only links can be made to fail.
  bool WriteReplace(size_t index, const PinHeaderBytes& header, const uint8_t* pixels, size_t n) override {
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), pixels, pixels + n);
    bytes_written += bytes.size();
    files[PinFileName(index)] = bytes;
    log.push_back("write " + std::to_string(index));
    return true;
  }
  bool LinkReplace(size_t from, size_t to) override {
    // Returns before logging, so the log holds only links that took effect.
    if (refuse_replacements) return false;
    auto f = files.find(PinFileName(from));
    if (f == files.end()) return false;
    files[PinFileName(to)] = f->second;
    log.push_back("link " + std::to_string(from) + "->" + std::to_string(to));
    return true;
  }
  bool Remove(const std::string& name) override {
    // Logged before the erase, so an attempt to remove a name that is not there shows up too.
    log.push_back("remove " + name);
    return files.erase(name) != 0;
  }
  class Reader : public PinFileReader {
   public:
    // Borrows the bytes stored in the map, so the file must not be replaced or erased while its
    // reader is in use.
    explicit Reader(const std::vector<uint8_t>& b) : bytes_(b) {}
    uint64_t Size() override { return bytes_.size(); }
    size_t Read(uint8_t* target, size_t n) override {
      // Clamps to what is left: with 16 bytes remaining and n at 64 it copies 16, and the next
      // call returns 0.
      size_t k = std::min(n, bytes_.size() - at_);
      std::copy(bytes_.begin() + at_, bytes_.begin() + at_ + k, target);
      at_ += k;
      return k;
    }

   private:
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
  };
  std::unique_ptr<PinFileReader> Open(size_t index) override {
    auto f = files.find(PinFileName(index));
    if (f == files.end()) return nullptr;
    return std::make_unique<Reader>(f->second);
  }
};

struct FakePin {
  uint64_t id;
  std::vector<uint8_t> pixels;
  PinFileHeader header;
};

// The 16 bytes are 2 x 2 pixels of 4 bytes, each set to the low byte of the id. Pins with
// different ids below 256 thus differ in pixels as well as in x.
FakePin MakePin(uint64_t id, int x) {
  FakePin p;
  p.id = id;
  p.header.width = 2;
  p.header.height = 2;
  p.header.x = x;
  p.pixels.assign(16, static_cast<uint8_t>(id));
  return p;
}

// The records point into the pixel buffers of the given pins, so those pins must stay alive and
// unchanged until the save returns.
std::vector<PinToSave> ToSave(const std::vector<FakePin>& pins) {
  std::vector<PinToSave> out;
  for (const FakePin& p : pins) {
    PinToSave s;
    // The encoded header is part of the identity, so moving a pin changes its identity even though
    // its id stays the same.
    s.identity = PinFileIdentity{p.id, 0, EncodePinHeader(p.header)};
    s.pixels = p.pixels.data();
    s.pixel_bytes = p.pixels.size();
    out.push_back(s);
  }
  return out;
}

// What a full rewrite (delete all, write each) would leave.
std::map<std::string, std::vector<uint8_t>> FullRewrite(const std::vector<FakePin>& pins) {
  MemoryFolder reference;
  for (size_t i = 0; i < pins.size(); ++i)
    reference.WriteReplace(i, EncodePinHeader(pins[i].header), pins[i].pixels.data(), pins[i].pixels.size());
  return reference.files;
}

TEST(PinSave, CreateWritesOnlyTheNewFile) {
  MemoryFolder folder;
  PinFolderModel model;
  std::vector<FakePin> pins{MakePin(1, 0), MakePin(2, 10)};
  SavePinSet(folder, model, ToSave(pins));
  EXPECT_EQ(folder.log, (std::vector<std::string>{"write 0", "write 1"}));
  folder.log.clear();
  pins.push_back(MakePin(3, 20));
  // The same model goes in again. It is what lets the save leave files 0 and 1 alone and write
  // only index 2.
  SavePinSet(folder, model, ToSave(pins));
  EXPECT_EQ(folder.log, (std::vector<std::string>{"write 2"}));
  EXPECT_EQ(folder.files, FullRewrite(pins));
  // A moved pin is rewritten; the others are not.
  folder.log.clear();
  pins[0].header.x = 99;
  SavePinSet(folder, model, ToSave(pins));
  EXPECT_EQ(folder.log, (std::vector<std::string>{"write 0"}));
  EXPECT_EQ(folder.files, FullRewrite(pins));
}

TEST(PinSave, ClosingTheMiddleOfThreeLinksDownAndRemovesTheLast) {
  MemoryFolder folder;
  PinFolderModel model;
  std::vector<FakePin> pins{MakePin(1, 0), MakePin(2, 10), MakePin(3, 20)};
  SavePinSet(folder, model, ToSave(pins));
  folder.log.clear();
  folder.bytes_written = 0;
  pins.erase(pins.begin() + 1);
  SavePinSet(folder, model, ToSave(pins));
  // The third pin drops from index 2 to 1. The link comes before the removal, so its content is
  // under at least one name throughout.
  EXPECT_EQ(folder.log, (std::vector<std::string>{"link 2->1", "remove pin_2.bin"}));
  EXPECT_EQ(folder.bytes_written, 0u);
  EXPECT_EQ(folder.files, FullRewrite(pins));
  // Closing the first shifts every later file by one, lowest first, so no gap ever opens.
  pins.erase(pins.begin());
  folder.log.clear();
  SavePinSet(folder, model, ToSave(pins));
  EXPECT_EQ(folder.log, (std::vector<std::string>{"link 1->0", "remove pin_1.bin"}));
  EXPECT_EQ(folder.files, FullRewrite(pins));
  // Closing the last leaves the folder empty.
  pins.clear();
  SavePinSet(folder, model, ToSave(pins));
  EXPECT_TRUE(folder.files.empty());
}

TEST(PinSave, AFailedReplacementKeepsTheFilesAfterIt) {
  MemoryFolder folder;
  PinFolderModel model;
  std::vector<FakePin> pins{MakePin(1, 0), MakePin(2, 10), MakePin(3, 20)};
  SavePinSet(folder, model, ToSave(pins));
  pins.erase(pins.begin());
  folder.refuse_replacements = true;
  // The link from 1 to 0 is refused. Removing pin_2.bin regardless would destroy the only copy of
  // the third pin.
  SavePinSet(folder, model, ToSave(pins));
  // Nothing moved, so nothing may go: the old set is whole.
  EXPECT_EQ(folder.files.size(), 3u);
  // File contents do not depend on the index, so the third pin saved alone as pin_0.bin gives the
  // bytes that pin_2.bin must still hold.
  EXPECT_EQ(folder.files["pin_2.bin"], FullRewrite({MakePin(3, 20)})["pin_0.bin"]);
  // The next save finishes the job.
  folder.refuse_replacements = false;
  // Works only if the model did not record the refused links as done; otherwise this save would
  // find nothing to do.
  SavePinSet(folder, model, ToSave(pins));
  EXPECT_EQ(folder.files, FullRewrite(pins));
}

TEST(PinSave, StrayAndUnknownFilesGoAfterTheNewSet) {
  MemoryFolder folder;
  folder.files["pin_0.bin"] = {1, 2, 3};     // a damaged file the restore skipped
  folder.files["pin_7.bin"] = {1};           // beyond a gap
  folder.files["pin_01.bin"] = {1};          // not a name the program writes
  folder.files["~pin_3.tmp"] = {1};          // left by a crash while writing
  folder.files["notes.txt"] = {1};           // not ours
  // A fresh model knows nothing of the files already there, so pin_0.bin cannot be taken for the
  // new pin.
  PinFolderModel model;
  std::vector<FakePin> pins{MakePin(5, 0)};
  SavePinSet(folder, model, ToSave(pins));
  EXPECT_EQ(folder.log.front(), "write 0");  // unknown content is rewritten
  auto expected = FullRewrite(pins);
  expected["notes.txt"] = {1};
  EXPECT_EQ(folder.files, expected);
}

TEST(PinSave, MoreThan64AreAllWrittenAndTheFirst64Restored) {
  MemoryFolder folder;
  PinFolderModel model;
  std::vector<FakePin> pins;
  // x equals the index, so the last x restored tells where loading stopped: 63 for the 64th file.
  for (int i = 0; i < 70; ++i) pins.push_back(MakePin(100 + i, i));
  SavePinSet(folder, model, ToSave(pins));
  EXPECT_EQ(folder.files.size(), 70u);
  std::vector<int> restored_x;
  LoadPinFiles(folder, [&](RestoredPinFile& f) { restored_x.push_back(f.header.x); });
  ASSERT_EQ(restored_x.size(), 64u);
  EXPECT_EQ(restored_x.back(), 63);
}

TEST(PinRestore, SkipsDamagedFilesAndStopsAtAGap) {
  MemoryFolder folder;
  PinFolderModel model;
  std::vector<FakePin> pins{MakePin(1, 0), MakePin(2, 10), MakePin(3, 20), MakePin(4, 30)};
  SavePinSet(folder, model, ToSave(pins));
  folder.files["pin_1.bin"][0] = 'X';  // wrong magic between two good files
  folder.files.erase("pin_3.bin");
  folder.files["pin_4.bin"] = folder.files["pin_2.bin"];  // after the gap: never read
  std::vector<std::pair<size_t, int>> restored;
  LoadPinFiles(folder, [&](RestoredPinFile& f) {
    restored.emplace_back(f.index, f.header.x);
    EXPECT_EQ(f.pixels.size(), 16u);
  });
  // Index 2 keeps its own number although index 1 was skipped. Reading past the gap would have
  // added {4, 20}, the copy made above.
  EXPECT_EQ(restored, (std::vector<std::pair<size_t, int>>{{0, 0}, {2, 20}}));
  // No file 0: nothing.
  folder.files.erase("pin_0.bin");
  restored.clear();
  LoadPinFiles(folder, [&](RestoredPinFile& f) { restored.emplace_back(f.index, f.header.x); });
  EXPECT_TRUE(restored.empty());
}

}  // namespace
