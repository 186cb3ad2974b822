// Pins survive a forced end at any moment: Quillet is terminated without warning while pins
// are being created, closed and saved, again and again. After every restart each pin that
// existed before the interrupted operation is back, and no pin file is half-written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

#include "tests/e2e/driver.h"
#include "tests/e2e/pins_support.h"

using namespace driver;
using namespace pins_support;

namespace {

constexpr int kPinW = 640, kPinH = 480;  // 1.2 MB a file: a write takes long enough to be hit

// Pins are told apart by their colour, which is also their file's first pixel.
uint32_t ColourOf(int id) { return 0x101010u * static_cast<uint32_t>(id % 15 + 1) ^ static_cast<uint32_t>(id << 16); }
uint32_t FilePixelOf(int id) { return 0xFF000000u | (ColourOf(id) & 0xFFFFFF); }

void Terminate(const QuilletProcess& quillet) {
  if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, quillet.pid())) {
    TerminateProcess(process, 9);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
}

TEST(PinsCrash, TerminatedAtRandomMomentsNoPinIsLostAndNoFileHalfWritten) {
  ASSERT_TRUE(FindWindowsOfClass(L"QUILLET_TRAY").empty());
  DeleteQuilletSettings();
  SetDword(kQuilletKey, L"ShowedTrayHint", 1);
  ClearPinsFolder();

  std::mt19937 random(12345);
  std::set<uint32_t> must;  // file pixels of the pins that existed before the last operation
  size_t may_miss = 0;      // 1 after a close: that pin may be gone
  int next_id = 1, rounds = 0, interrupted = 0;
  const DWORD start = GetTickCount();
  while (rounds < 40 && GetTickCount() - start < 75000) {
    ++rounds;
    QuilletProcess quillet;
    ASSERT_TRUE(quillet.Start());
    ASSERT_NE(quillet.WaitForTrayWindow(), nullptr);

    // What the restore found: no damaged file, and every pin that must be back.
    int damaged = 0;
    std::vector<PinFileSeen> files = ReadPinFiles(&damaged);
    EXPECT_EQ(damaged, 0) << "round " << rounds;
    std::multiset<uint32_t> restored;
    std::string seen;
    for (const PinFileSeen& f : files) {
      restored.insert(f.first_pixel);
      char item[16];
      std::snprintf(item, sizeof item, " %06x", f.first_pixel & 0xFFFFFF);
      seen += item;
    }
    size_t missing = 0;
    for (uint32_t p : must) missing += restored.count(p) == 0;
    EXPECT_LE(missing, may_miss) << "round " << rounds << ", restored" << seen;
    EXPECT_EQ(FindWindowsOfClass(L"QUILLET_PIN", quillet.pid()).size(), files.size()) << "round " << rounds;
    must = std::set<uint32_t>(restored.begin(), restored.end());
    may_miss = 0;

    // One operation, then a forced end at a random moment: while it runs, or after.
    std::vector<HWND> pins = FindWindowsOfClass(L"QUILLET_PIN", quillet.pid());
    bool create = pins.size() < 3 || (pins.size() < 6 && random() % 2 == 0);
    uint32_t created = 0;
    if (create) {
      int id = next_id++;
      ASSERT_TRUE(PutClipboardDib(kPinW, kPinH, ColourOf(id)));
      quillet.PostHotkey(1003);
      created = FilePixelOf(id);
    } else {
      PostMessageW(pins[random() % pins.size()], WM_KEYDOWN, VK_ESCAPE, 0);
      may_miss = 1;  // the closed pin; which one it was shows after the restart
    }
    // Reading while the program writes may miss a file it holds open: that only makes a
    // create count as unfinished, which asks less of the next restore.
    bool finished = WaitUntil([&] {
      std::vector<PinFileSeen> now = ReadPinFiles();
      return create ? now.size() == files.size() + 1 : now.size() + 1 == files.size();
    }, random() % 160);
    interrupted += finished ? 0 : 1;
    Terminate(quillet);
    if (create && finished) must.insert(created);
  }
  std::printf("%d rounds, %d ended before their operation had reached the files\n", rounds, interrupted);
  RecordProperty("rounds", rounds);
  RecordProperty("interrupted", interrupted);
  EXPECT_GE(rounds, 10);
  ClearPinsFolder();
  DeleteQuilletSettings();
}

}  // namespace
