#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <new>

#include "pins/pin_store.h"
#include "tests/core/pin_folder_model.h"

namespace {

using Files = std::map<std::string, std::vector<uint8_t>>;

// What a full rewrite (delete all, write each) would leave.
Files FullRewrite(const std::vector<ModelPin>& pins) {
  Files out;
  for (size_t i = 0; i < pins.size(); ++i) out[PinFileName(i)] = pins[i].FileBytes();
  return out;
}

std::vector<std::vector<uint8_t>> BytesOf(const std::vector<ModelPin>& pins) {
  std::vector<std::vector<uint8_t>> out;
  for (const ModelPin& p : pins) out.push_back(p.FileBytes());
  return out;
}

// The pins a new start of the program shows.
std::vector<std::vector<uint8_t>> Restart(SharedStorageFolder& folder) {
  folder.Restart();
  PinFolderModel model;
  uint64_t id = 1000;
  return BytesOf(RestoreModelPins(folder, model, id));
}

// Pins 1 .. count saved, then a start while another program holds file `held`: the pins shown
// and the new process's model of the folder.
std::vector<ModelPin> SaveAndRestartHolding(SharedStorageFolder& folder, size_t count, size_t held,
                                            std::vector<ModelPin>& saved, PinFolderModel& restarted) {
  PinFolderModel model;
  saved.clear();
  for (uint64_t i = 1; i <= count; ++i) saved.push_back(MakeModelPin(i));
  SavePinSet(folder, model, PinsToSave(saved));
  folder.refused_opens = {held};
  folder.Restart();
  uint64_t id = 50;
  std::vector<ModelPin> shown = RestoreModelPins(folder, restarted, id);
  folder.refused_opens.clear();
  return shown;
}

// Saves and reports the plan it carried out.
std::vector<PinSaveStep> Save(SharedStorageFolder& folder, PinFolderModel& model, const std::vector<ModelPin>& pins) {
  PinFolderModel before = model;
  std::vector<PinSaveStep> plan = PlanPinSave(before, PinsToSave(pins));
  SavePinSet(folder, model, PinsToSave(pins));
  return plan;
}

PinSaveStep Write(size_t i) { return {PinSaveStepKind::kWrite, i, i}; }
PinSaveStep Link(size_t from, size_t to) { return {PinSaveStepKind::kLink, to, from}; }
PinSaveStep Remove(size_t i) { return {PinSaveStepKind::kRemove, i, 0}; }

TEST(PinSave, OnlyChangedFilesAreTouchedAndTheFolderMatchesAFullRewrite) {
  SharedStorageFolder folder;
  PinFolderModel model;
  std::vector<ModelPin> pins{MakeModelPin(1), MakeModelPin(2)};
  EXPECT_EQ(Save(folder, model, pins), (std::vector<PinSaveStep>{Write(0), Write(1)}));
  pins.push_back(MakeModelPin(3));
  EXPECT_EQ(Save(folder, model, pins), (std::vector<PinSaveStep>{Write(2)}));
  EXPECT_EQ(folder.Snapshot(), FullRewrite(pins));
  pins[0].header.x = 99;  // a moved pin is rewritten, the others are not
  EXPECT_EQ(Save(folder, model, pins), (std::vector<PinSaveStep>{Write(0)}));
  EXPECT_EQ(folder.Snapshot(), FullRewrite(pins));
  // Closing the middle of three links the last down; closing the first shifts every later file
  // by one, lowest first, so no gap ever opens; closing the last leaves the folder empty.
  pins.erase(pins.begin() + 1);
  EXPECT_EQ(Save(folder, model, pins), (std::vector<PinSaveStep>{Link(2, 1), Remove(2)}));
  EXPECT_EQ(folder.Snapshot(), FullRewrite(pins));
  pins.erase(pins.begin());
  EXPECT_EQ(Save(folder, model, pins), (std::vector<PinSaveStep>{Link(1, 0), Remove(1)}));
  EXPECT_EQ(folder.Snapshot(), FullRewrite(pins));
  pins.clear();
  Save(folder, model, pins);
  EXPECT_TRUE(folder.files.empty());
}

TEST(PinSave, AFailedStepEndsTheSaveBeforeAnOnlyCopyIsReplaced) {
  // A, B, C saved, A closed: link 1 -> 0, link 2 -> 1, remove 2. When the first link fails
  // (another program holds pin_0.bin), pin_1.bin is the only copy of B and must stay.
  for (uint64_t failing_step = 0; failing_step < 12; ++failing_step) {
    SharedStorageFolder folder;
    PinFolderModel model;
    std::vector<ModelPin> pins{MakeModelPin(1), MakeModelPin(2), MakeModelPin(3)};
    Save(folder, model, pins);
    pins.erase(pins.begin());
    uint64_t first = folder.steps;
    folder.fail = [&, first](uint64_t step) { return step == first + failing_step; };
    // A save that stopped short says so, and the program tries again.
    const bool complete = SavePinSet(folder, model, PinsToSave(pins));
    EXPECT_EQ(complete, folder.Snapshot() == FullRewrite(pins)) << failing_step;
    std::vector<std::vector<uint8_t>> shown = Restart(folder);
    for (const ModelPin& p : pins)
      EXPECT_NE(std::find(shown.begin(), shown.end(), p.FileBytes()), shown.end())
          << "pin " << p.id << " lost when step " << failing_step << " failed";
    // The next save finishes the job.
    folder.fail = nullptr;
    EXPECT_TRUE(SavePinSet(folder, model, PinsToSave(pins)));
    EXPECT_EQ(folder.Snapshot(), FullRewrite(pins)) << failing_step;
  }
}

TEST(PinSave, StrayAndUnknownFilesGoAfterTheNewSet) {
  SharedStorageFolder folder;
  auto put = [&](const std::string& name, std::vector<uint8_t> b) {
    folder.files[name] = std::make_shared<std::vector<uint8_t>>(std::move(b));
  };
  put("pin_0.bin", {1, 2, 3});  // a damaged file the restore skipped
  put("pin_7.bin", {1});        // beyond a gap
  put("pin_01.bin", {1});       // not a name the program writes
  put("~pin_3.tmp", {1});       // left by an end while writing
  put("notes.txt", {1});        // not ours
  PinFolderModel model;
  std::vector<ModelPin> pins{MakeModelPin(5)};
  EXPECT_EQ(Save(folder, model, pins).front(), Write(0));  // unknown content is rewritten
  Files expected = FullRewrite(pins);
  expected["notes.txt"] = {1};
  EXPECT_EQ(folder.Snapshot(), expected);
}

TEST(PinSave, MoreThan64AreAllWrittenAndTheFirst64Restored) {
  SharedStorageFolder folder;
  PinFolderModel model;
  std::vector<ModelPin> pins;
  for (uint64_t i = 0; i < 70; ++i) pins.push_back(MakeModelPin(100 + i));
  Save(folder, model, pins);
  EXPECT_EQ(folder.files.size(), 70u);
  std::vector<std::vector<uint8_t>> shown = Restart(folder);
  ASSERT_EQ(shown.size(), 64u);
  EXPECT_EQ(shown.back(), pins[63].FileBytes());
}

TEST(PinRestore, SkipsDamagedFilesAndStopsAtAGap) {
  SharedStorageFolder folder;
  PinFolderModel model;
  std::vector<ModelPin> pins{MakeModelPin(1), MakeModelPin(2), MakeModelPin(3), MakeModelPin(4)};
  Save(folder, model, pins);
  (*folder.files["pin_1.bin"])[0] = 'X';  // wrong magic between two good files
  folder.files.erase("pin_3.bin");
  folder.files["pin_4.bin"] = folder.files["pin_2.bin"];  // after the gap: never read
  EXPECT_EQ(Restart(folder), BytesOf({pins[0], pins[2]}));
  folder.files.erase("pin_0.bin");  // no file 0: nothing
  EXPECT_TRUE(Restart(folder).empty());
}

// The end comes between making ~pin_0.tmp a second name of pin_1.bin and moving it: after the
// restart, a change of pin 0 must not write through that name into pin 1's bytes.
TEST(PinCrash, ATemporaryLeftBetweenLinkAndMoveNeverTakesAWrite) {
  SharedStorageFolder folder;
  PinFolderModel model;
  std::vector<ModelPin> pins{MakeModelPin(1), MakeModelPin(2), MakeModelPin(3)};
  Save(folder, model, pins);
  std::vector<ModelPin> after_close(pins.begin() + 1, pins.end());
  // Closing pin 0: remove ~pin_0.tmp (absent), link pin_1.bin as ~pin_0.tmp, then down.
  folder.steps_until_down = 2;
  SavePinSet(folder, model, PinsToSave(after_close));
  ASSERT_EQ(folder.files.count("~pin_0.tmp"), 1u);
  ASSERT_EQ(folder.files["~pin_0.tmp"], folder.files["pin_1.bin"]);  // one storage, two names

  folder.Restart();
  PinFolderModel restarted;
  uint64_t id = 50;
  std::vector<ModelPin> shown = RestoreModelPins(folder, restarted, id);
  ASSERT_EQ(BytesOf(shown), BytesOf(pins));  // the close never completed
  shown[0].header.x = 777;                   // the first pin moves and is saved
  shown[0].generation++;
  SavePinSet(folder, restarted, PinsToSave(shown));
  EXPECT_EQ(Restart(folder), BytesOf(shown));
  EXPECT_EQ(folder.Snapshot(), FullRewrite(shown));
}

// A backup program holds pin_2.bin while the program starts: that file is left alone, every
// later pin comes back, and so does pin 2 once the file is free again.
TEST(PinRestore, AFileThatCannotBeOpenedKeepsItselfAndEveryLaterPin) {
  SharedStorageFolder folder;
  std::vector<ModelPin> pins;
  PinFolderModel restarted;
  std::vector<ModelPin> shown = SaveAndRestartHolding(folder, 5, 2, pins, restarted);
  folder.refused_opens = {2};
  EXPECT_EQ(BytesOf(shown), BytesOf({pins[0], pins[1], pins[3], pins[4]}));
  // Two saves while the file is still held: the first pin closed, then another one made.
  shown.erase(shown.begin());
  SavePinSet(folder, restarted, PinsToSave(shown));
  shown.push_back(MakeModelPin(9));
  SavePinSet(folder, restarted, PinsToSave(shown));

  folder.refused_opens.clear();
  std::vector<std::vector<uint8_t>> expected = BytesOf(shown);
  expected.push_back(pins[2].FileBytes());  // kept aside right after the list
  EXPECT_EQ(Restart(folder), expected);
}

// A pin too large for the memory left at a start is left out, and its file stays for a later one.
TEST(PinRestore, APinWithoutMemoryIsLeftOutAndItsFileKept) {
  SharedStorageFolder folder;
  PinFolderModel model;
  std::vector<ModelPin> pins{MakeModelPin(1), MakeModelPin(2, 3, 3), MakeModelPin(3)};
  Save(folder, model, pins);
  PinFolderModel restarted;
  std::vector<ModelPin> shown;
  LoadPinFiles(folder, restarted, [&](RestoredPinFile& f) {
    if (f.header.width == 3) throw std::bad_alloc();
    ModelPin p = pins[f.index];
    p.id = 100 + f.index;
    shown.push_back(p);
    return RestoredPinOutcome{true, PinFileIdentity{p.id, 0, f.raw_header}};
  });
  EXPECT_EQ(BytesOf(shown), BytesOf({pins[0], pins[2]}));
  shown.erase(shown.begin());
  SavePinSet(folder, restarted, PinsToSave(shown));
  EXPECT_EQ(Restart(folder), BytesOf({pins[2], pins[1]}));
}

// Pins moved since the start must keep their old files until the new ones are in place, also
// while a held file's bytes are being kept aside past the list: an end after any step of that
// save still shows every pin, in its old form or its new one.
TEST(PinCrash, MovedPinsKeepAFileAtEveryStepWhileAHeldFileIsKeptAside) {
  for (int64_t down_after = 0; down_after < 24; ++down_after) {
    SharedStorageFolder folder;
    std::vector<ModelPin> pins;
    PinFolderModel restarted;
    std::vector<ModelPin> shown = SaveAndRestartHolding(folder, 6, 2, pins, restarted);
    std::vector<ModelPin> before = shown;
    shown[3].header.x += 5;
    shown[4].header.x += 5;
    folder.steps_until_down = down_after;
    SavePinSet(folder, restarted, PinsToSave(shown));
    std::vector<std::vector<uint8_t>> back = Restart(folder);
    auto has = [&](const ModelPin& p) { return std::find(back.begin(), back.end(), p.FileBytes()) != back.end(); };
    for (size_t i = 0; i < shown.size(); ++i)
      EXPECT_TRUE(has(before[i]) || has(shown[i])) << "pin " << i << " lost after " << down_after << " steps";
    EXPECT_TRUE(has(pins[2])) << down_after;
  }
}

TEST(PinRestore, AFileOfALaterVersionIsNeitherShownNorReplaced) {
  SharedStorageFolder folder;
  PinFolderModel model;
  std::vector<ModelPin> pins{MakeModelPin(1), MakeModelPin(2), MakeModelPin(3)};
  Save(folder, model, pins);
  std::vector<uint8_t> later = pins[1].FileBytes();
  later[4] = 4;  // version 4: its fields may mean something else
  *folder.files["pin_1.bin"] = later;

  folder.Restart();
  PinFolderModel restarted;
  uint64_t id = 50;
  std::vector<ModelPin> shown = RestoreModelPins(folder, restarted, id);
  EXPECT_EQ(BytesOf(shown), BytesOf({pins[0], pins[2]}));
  shown.erase(shown.begin());  // closing the first moves the others down
  SavePinSet(folder, restarted, PinsToSave(shown));
  shown.clear();  // and closing every pin still keeps the later version's file
  SavePinSet(folder, restarted, PinsToSave(shown));
  bool kept = false;
  for (const auto& f : folder.Snapshot()) kept = kept || f.second == later;
  EXPECT_TRUE(kept);
}

TEST(PinRestore, EverySizeTheProgramMakesComesBack) {
  // Long pages reach 30000 rows, clipboard images 19999 a side: narrow pins show the rule.
  for (uint32_t rows : {16384u, 19999u, 20000u, 30000u}) {
    SharedStorageFolder folder;
    PinFolderModel model;
    std::vector<ModelPin> pins{MakeModelPin(1, 1, rows), MakeModelPin(2, rows, 1), MakeModelPin(3)};
    Save(folder, model, pins);
    EXPECT_EQ(Restart(folder), BytesOf(pins)) << rows;
  }
}

}  // namespace
