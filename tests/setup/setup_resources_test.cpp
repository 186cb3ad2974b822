// What Quillet-setup.exe carries: its own icon at every size, the program's icon, and the program.
#include <gtest/gtest.h>

#include <set>

#include "tests/e2e/driver.h"
#include "tests/setup/setup_support.h"

namespace {

#pragma pack(push, 2)
// Packed to 2 bytes, an entry takes 14 bytes (4 + 4 + 4 + 2), as it does in the resource. Default
// alignment would pad it to 16 and every entry after the first would be misread.
struct GroupIconEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bit_count;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

// Sets, so repeated sizes or depths collapse into one; both stay empty when the group is not
// found.
struct GroupIcon {
  std::set<int> sizes;
  std::set<int> bit_counts;
};

GroupIcon ReadGroupIcon(HMODULE module, int id) {
  GroupIcon group;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
  if (found == nullptr) return group;
  auto* header = static_cast<const WORD*>(LockResource(LoadResource(module, found)));
  // The header is three WORDs (6 bytes), the last of them the entry count, and the entries follow
  // directly.
  auto* entries = reinterpret_cast<const GroupIconEntry*>(header + 3);
  for (WORD i = 0; i < header[2]; ++i) {
    // A byte cannot hold 256, so the format stores that width as 0.
    group.sizes.insert(entries[i].width == 0 ? 256 : entries[i].width);
    group.bit_counts.insert(entries[i].bit_count);
  }
  return group;
}

// The colour at the middle of the icon's left edge band, where both icons show their tile.
COLORREF TileColour(HMODULE module, int id) {
  HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 48, 48, 0));
  // CLR_INVALID has green and blue both at 255, so neither of the test's "greater than" checks
  // passes for an icon that did not load.
  if (icon == nullptr) return CLR_INVALID;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen's DC: a new memory DC holds a monochrome bitmap, and one compatible with
  // it would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 48, 48);
  HGDIOBJ old = SelectObject(dc, bitmap);
  DrawIconEx(dc, 0, 0, icon, 48, 48, 0, nullptr, DI_NORMAL);
  COLORREF colour = GetPixel(dc, 6, 24);
  // A bitmap cannot be deleted while it is selected into a DC.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  DestroyIcon(icon);
  return colour;
}

TEST(SetupResources, OwnIconAtSevenSizesBesideTheProgramsIconAndTheProgram) {
  // Mapped as data, so the setup's code does not run; resource pointers hold only until
  // FreeLibrary.
  HMODULE setup = LoadLibraryExW(setup_test::SetupExePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(setup, nullptr);
  GroupIcon own = ReadGroupIcon(setup, 102);
  EXPECT_EQ(own.sizes, (std::set<int>{16, 24, 32, 48, 64, 128, 256}));
  EXPECT_EQ(own.bit_counts, (std::set<int>{32}));
  EXPECT_FALSE(ReadGroupIcon(setup, 1).sizes.empty()) << "icon 1 is the program's";
  COLORREF installer = TileColour(setup, 102), program = TileColour(setup, 1);
  EXPECT_GT(GetGValue(installer), GetBValue(installer)) << "the installer's tile is green";
  EXPECT_GT(GetBValue(program), GetGValue(program)) << "the program's tile is blue";

  HRSRC found = FindResourceW(setup, MAKEINTRESOURCEW(104), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  ASSERT_NE(found, nullptr);
  // The explicit size keeps the zero bytes inside the program, where a plain C string would stop
  // at the first.
  std::string embedded(static_cast<const char*>(LockResource(LoadResource(setup, found))), SizeofResource(setup, found));
  EXPECT_EQ(embedded, setup_test::ReadFileBytes(driver::QuilletExePath())) << "exactly this build's Quillet.exe";
  FreeLibrary(setup);
}

}  // namespace
