// Pins survive a forced end at any moment: Quillet is terminated without warning while pins
// are being created, moved, zoomed, closed and saved, again and again. After every restart
// each pin that existed before the last completed operation is back byte for byte: its pixels
// all there, and its header one the pin really had (its place and zoom before or after a move
// the end interrupted); no pin file is half-written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>

#include "tests/e2e/driver.h"
#include "tests/e2e/pins_support.h"

using namespace driver;
using namespace pins_support;

namespace {

constexpr int kScreenW = 1920, kScreenH = 1080;
constexpr int kPinW = 640, kPinH = 480;  // 1.2 MB a file: a write takes long enough to be hit

// Pins are told apart by their colour, which is also their file's first pixel.
uint32_t ColourOf(int id) { return 0x101010u * static_cast<uint32_t>(id % 15 + 1) ^ static_cast<uint32_t>(id << 16); }
uint32_t FilePixelOf(int id) { return 0xFF000000u | (ColourOf(id) & 0xFFFFFF); }

// Where a pin was and how wide it showed: a header it had.
using Form = std::tuple<LONG, LONG, LONG>;
Form FormOfFile(const PinFileSeen& f) {
  return Form{f.x, f.y, std::max(24L, static_cast<LONG>(static_cast<double>(kPinW) * f.scale + 0.5))};
}
Form FormOfWindow(HWND w) {
  RECT r = WindowBox(w);
  return Form{r.left, r.top, r.right - r.left};
}

void Terminate(const QuilletProcess& quillet) {
  if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, quillet.pid())) {
    TerminateProcess(process, 9);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
}

bool OverlapsAnotherPin(HWND pin, const std::vector<HWND>& pins) {
  const RECT box = WindowBox(pin);
  for (HWND other : pins) {
    if (other == pin) continue;
    const RECT other_box = WindowBox(other);
    RECT common{};
    if (IntersectRect(&common, &box, &other_box)) return true;
  }
  return false;
}

// A point of the pin that no pin above it covers (the list is in z-order, top first), where a
// press reaches this pin; none when it is covered all over.
std::optional<POINT> UncoveredPointOf(HWND pin, const std::vector<HWND>& z_order) {
  const RECT box = WindowBox(pin);
  for (int gy = 1; gy < 6; ++gy)
    for (int gx = 1; gx < 6; ++gx) {
      const POINT p{box.left + (box.right - box.left) * gx / 6, box.top + (box.bottom - box.top) * gy / 6};
      if (p.x < 0 || p.y < 0 || p.x >= 1920 || p.y >= 1080) continue;
      bool covered = false;
      for (HWND above : z_order) {
        if (above == pin) break;
        const RECT above_box = WindowBox(above);
        covered = covered || PtInRect(&above_box, p);
      }
      if (!covered) return p;
    }
  return std::nullopt;
}

size_t CopiesOf(uint32_t colour, const std::map<HWND, uint32_t>& colour_of) {
  return static_cast<size_t>(
      std::count_if(colour_of.begin(), colour_of.end(), [colour](const auto& known) { return known.second == colour; }));
}

// What a failure message shows of the folder: each name, and for a pin file the colour and
// place its first bytes name (read in one go, so the program's save is not held up).
std::string FolderListing() {
  std::string out;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((PinsFolder() + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return " (no folder)";
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    std::string name;
    for (const wchar_t* c = found.cFileName; *c != 0; ++c) name += static_cast<char>(*c);
    char item[96];
    std::snprintf(item, sizeof item, " %s:%lu", name.c_str(), found.nFileSizeLow);
    out += item;
    HANDLE file = CreateFileW((PinsFolder() + L"\\" + found.cFileName).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    uint8_t head[47] = {};
    DWORD got = 0;
    if (file != INVALID_HANDLE_VALUE) {
      ReadFile(file, head, sizeof head, &got, nullptr);
      CloseHandle(file);
    }
    if (got == sizeof head) {
      auto word = [&](int at) {
        return head[at] | head[at + 1] << 8 | head[at + 2] << 16 | static_cast<uint32_t>(head[at + 3]) << 24;
      };
      std::snprintf(item, sizeof item, "=%06x@%d,%d", word(43) & 0xFFFFFF, static_cast<int>(word(16)),
                    static_cast<int>(word(20)));
      out += item;
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return out;
}

TEST(PinsCrash, TerminatedAtRandomMomentsNoPinIsLostAndNoFileHalfWritten) {
  ASSERT_TRUE(FindWindowsOfClass(L"QUILLET_TRAY").empty());
  DeleteQuilletSettings();
  SetDword(kQuilletKey, L"ShowedTrayHint", 1);
  ClearPinsFolder();

  std::mt19937 random(12345);
  std::map<uint32_t, std::set<Form>> forms;  // every header each pin had
  std::set<uint32_t> must;                   // pins of the last completed operation
  std::set<uint32_t> may_miss;               // a pin whose close was interrupted
  std::map<uint32_t, int> notches;           // zoom steps taken, kept within a few
  int next_id = 1, rounds = 0, interrupted = 0, operations = 0;
  const DWORD start = GetTickCount();
  // What the last rounds did, for a failure's message: each operation, the pins' places after it.
  std::string story;
  while (rounds < 60 && GetTickCount() - start < 85000) {
    ++rounds;
    if (std::count(story.begin(), story.end(), '\n') > 12) story.erase(0, story.find('\n', 1));
    story += "\n round " + std::to_string(rounds) + ":";
    QuilletProcess quillet;
    ASSERT_TRUE(quillet.Start());
    ASSERT_NE(quillet.WaitForTrayWindow(), nullptr);

    // What the restore found: no damaged file, and every pin that must be back, byte for byte.
    int damaged = 0;
    std::vector<PinFileSeen> files = ReadPinFiles(&damaged);
    EXPECT_EQ(damaged, 0) << "round " << rounds;
    std::string seen;
    std::set<uint32_t> back;
    for (const PinFileSeen& f : files) {
      char item[48];
      std::snprintf(item, sizeof item, " %06x@%ld,%ld", f.first_pixel & 0xFFFFFF, static_cast<long>(f.x),
                    static_cast<long>(f.y));
      seen += item;
      EXPECT_TRUE(f.solid && f.width == kPinW && f.height == kPinH && !f.tile && f.opacity == 255)
          << "round " << rounds << ": a pin's bytes are not its own:" << item;
      EXPECT_TRUE(forms[f.first_pixel].count(FormOfFile(f)) != 0)
          << "round " << rounds << ": a header the pin never had:" << item << "; before:" << story
          << "\n folder:" << FolderListing();
      back.insert(f.first_pixel);
    }
    for (uint32_t p : must)
      EXPECT_TRUE(back.count(p) != 0 || may_miss.count(p) != 0)
          << "round " << rounds << ": pin " << std::hex << p << " lost; restored" << seen << "; before:" << story
          << "\n folder:" << FolderListing();
    ASSERT_TRUE(WaitUntil([&] { return PinWindows(quillet.pid()).size() == files.size(); })) << "round " << rounds;
    must = back;
    may_miss.clear();

    // The restored windows stand where their files say (a window may take its place a moment
    // after it shows): every one of them is known by its colour before anything is done to it.
    std::map<HWND, uint32_t> colour_of;
    EXPECT_TRUE(WaitUntil([&] {
      colour_of.clear();
      for (HWND w : PinWindows(quillet.pid()))
        for (const PinFileSeen& f : files)
          if (std::get<0>(FormOfWindow(w)) == f.x && std::get<1>(FormOfWindow(w)) == f.y) colour_of[w] = f.first_pixel;
      return colour_of.size() == files.size();
    })) << "round " << rounds << ": a restored pin is not where its file says";

    // A few operations; the last is ended at a random moment, while it runs or after.
    const int count = 1 + static_cast<int>(random() % 3);
    for (int op = 0; op < count; ++op) {
      const bool last = op + 1 == count;
      ++operations;
      std::vector<HWND> pins;
      for (const auto& known : colour_of) pins.push_back(known.first);
      const int kind = pins.size() < 2 ? 0 : pins.size() >= 6 ? 1 + static_cast<int>(random() % 3)
                                                              : static_cast<int>(random() % 4);
      std::function<bool()> done;
      uint32_t colour = 0;
      HWND pin = pins.empty() ? nullptr : pins[random() % pins.size()];
      if (pin != nullptr) colour = colour_of[pin];
      // Only a pin that overlaps no other is dragged: under Wine and openbox the stacking on the X
      // screen may differ from the list's, and a press meant for one pin then lands on another.
      const std::vector<HWND> shown = PinWindows(quillet.pid());
      const std::optional<POINT> grip =
          pin == nullptr || OverlapsAnotherPin(pin, shown) ? std::nullopt : UncoveredPointOf(pin, shown);
      if (kind == 0) {  // a clipboard pin, placed at the pointer
        const int id = next_id++;
        colour = FilePixelOf(id);
        ASSERT_TRUE(PutClipboardDib(kPinW, kPinH, ColourOf(id)));
        const POINT at{20 + static_cast<LONG>(random() % 1240), 20 + static_cast<LONG>(random() % 560)};
        ASSERT_TRUE(RestMouseAt(at.x, at.y));
        forms[colour].insert(Form{at.x, at.y, kPinW});  // placed at the pointer, well inside the screen
        quillet.PostHotkey(1003);
        done = [&, colour] {
          for (const PinFileSeen& f : ReadPinFiles())
            if (f.first_pixel == colour) return PinWindows(quillet.pid()).size() == colour_of.size() + 1;
          return false;
        };
      } else if (kind == 1) {  // closed by Esc
        // An end between a save's link and the removal after it leaves a pin twice (never none):
        // closing one copy leaves the other's file.
        const size_t copies = CopiesOf(colour, colour_of);
        PostMessageW(pin, WM_KEYDOWN, VK_ESCAPE, 0);
        done = [colour, pin, copies] {
          if (IsWindow(pin)) return false;
          size_t files_of_colour = 0;
          for (const PinFileSeen& f : ReadPinFiles()) files_of_colour += f.first_pixel == colour ? 1 : 0;
          return files_of_colour + 1 == copies;
        };
      } else if (kind == 2 && grip) {  // dragged towards the middle of the screen
        const Form before = FormOfWindow(pin);
        const POINT from = *grip;
        // A pin's window shows only its on-screen part: drags keep it inside the screen, so the
        // window tells where the pin is and how wide.
        const RECT box = WindowBox(pin);
        const LONG dx = std::clamp((from.x < 640 ? 1 : -1) * (20 + static_cast<LONG>(random() % 200)), -box.left,
                                   kScreenW - box.right);
        const LONG dy = std::clamp((from.y < 300 ? 1 : -1) * (10 + static_cast<LONG>(random() % 100)), -box.top,
                                   kScreenH - box.bottom);
        const POINT to{from.x + dx, from.y + dy};
        const Form after{std::get<0>(before) + to.x - from.x, std::get<1>(before) + to.y - from.y, std::get<2>(before)};
        // The pin follows the pointer's steps (those of Drag) and may stop at any of them when
        // the capture goes; its window may then stand elsewhere until it is drawn again, so
        // each step is a place the pin had, whatever the window shows.
        for (int step = 1; step <= kDragSteps; ++step)
          forms[colour].insert(Form{std::get<0>(before) + dx * step / kDragSteps,
                                    std::get<1>(before) + dy * step / kDragSteps, std::get<2>(before)});
        Drag(from.x, from.y, to.x, to.y);
        // Under Wine and openbox a dragged pin now and then loses the mouse capture early in the
        // drag and the window system puts it elsewhere, or it stays: where it settles is then the
        // place the program keeps, and the next save writes that one.
        done = [pin, after, seen = before, since = GetTickCount()]() mutable {
          const Form now = FormOfWindow(pin);
          if (now == after) return true;
          if (now != seen) {
            seen = now;
            since = GetTickCount();
            return false;
          }
          return GetTickCount() - since > 1000;
        };
      } else {  // zoomed by a wheel notch
        const Form before = FormOfWindow(pin);
        // A notch in about a point 30 pixels inside grows the pin by an eighth, mostly right and
        // down: only where it then still fits on the screen.
        const RECT box = WindowBox(pin);
        const bool fits = box.left >= 8 && box.top >= 8 && box.right + (box.right - box.left) / 7 <= kScreenW &&
                          box.bottom + (box.bottom - box.top) / 7 <= kScreenH;
        const bool in = fits && (notches[colour] < 0 || (notches[colour] < 2 && random() % 2 == 0));
        notches[colour] += in ? 1 : -1;
        RestMouseAt(std::get<0>(before) + 30, std::get<1>(before) + 30);
        PostMessageW(pin, WM_MOUSEWHEEL, MAKEWPARAM(0, in ? WHEEL_DELTA : -WHEEL_DELTA),
                     MAKELPARAM(std::get<0>(before) + 30, std::get<1>(before) + 30));
        done = [pin, before] { return std::get<2>(FormOfWindow(pin)) != std::get<2>(before); };
      }
      // Reading while the program writes may miss a file it holds open: that only makes an
      // operation count as unfinished, which asks less of the next restore.
      const bool finished = WaitUntil(done, last ? random() % 160 : 10000);
      if (!last) {
        ASSERT_TRUE(finished) << "round " << rounds << ", operation " << kind << " on " << std::hex << colour
                              << "; before:" << story << "\n folder:" << FolderListing();
      }
      if (kind == 0) {
        for (HWND w : PinWindows(quillet.pid()))
          if (colour_of.count(w) == 0) {
            colour_of[w] = colour;
            forms[colour].insert(FormOfWindow(w));
          }
        if (finished) must.insert(colour);
      } else if (kind == 1) {
        colour_of.erase(pin);
        // While another copy is open, one file of the colour must still come back.
        if (CopiesOf(colour, colour_of) == 0) {
          if (finished) {
            must.erase(colour);
          } else {
            may_miss.insert(colour);
          }
        }
      } else {
        // The new place or zoom is in memory now; the file keeps the old one until the next
        // save, and either may come back. (One the end interrupted reaches no file.)
        forms[colour].insert(FormOfWindow(pin));
      }
      char item[64];
      const char* const what[] = {"new", "esc", "drag", "zoom"};
      std::snprintf(item, sizeof item, " %s %06x%s =>", what[kind == 2 && !grip ? 3 : kind], colour & 0xFFFFFF,
                    finished ? "" : " (cut)");
      story += item;
      for (const auto& known : colour_of) {
        const Form f = FormOfWindow(known.first);
        std::snprintf(item, sizeof item, " %06x@%ld,%ldw%ld", known.second & 0xFFFFFF, std::get<0>(f), std::get<1>(f),
                      std::get<2>(f));
        story += item;
      }
      story += ";";
      if (last) {
        interrupted += finished ? 0 : 1;
        Terminate(quillet);
      }
    }
  }
  std::printf("%d rounds, %d operations, %d ended before their operation had reached the files\n", rounds,
              operations, interrupted);
  RecordProperty("rounds", rounds);
  RecordProperty("interrupted", interrupted);
  EXPECT_GE(rounds, 10);
  ClearPinsFolder();
  DeleteQuilletSettings();
}

}  // namespace
