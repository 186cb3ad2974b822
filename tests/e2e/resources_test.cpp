// What Quillet.exe carries: the program icon in every size, 32-bit.
#include <gtest/gtest.h>

#include <set>

#include "tests/e2e/driver.h"

using namespace driver;

namespace {

#pragma pack(push, 2)
// Reads the icon group straight from the executable's resources, checks the listed sizes and
// depths, then loads three sizes to see that the images behind the list are usable.
struct IconGroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bit_count;
  DWORD bytes;
  WORD id;
};
struct IconGroupHeader {
  WORD reserved, type, count;
};
#pragma pack(pop)

}  // namespace

TEST(Resources, ProgramIconHasEverySizeIn32Bits) {
  // Mapped as data only, so none of the program's code runs.
  HMODULE exe = LoadLibraryExW(QuilletExePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(exe, nullptr);
  HRSRC group = FindResourceW(exe, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
  ASSERT_NE(group, nullptr) << "icon resource 1";
  const auto* header = static_cast<const IconGroupHeader*>(LockResource(LoadResource(exe, group)));
  ASSERT_NE(header, nullptr);
  // Entries follow the 6-byte header directly. Packing to 2 keeps each at 14 bytes; natural
  // alignment would make 16 and misread all after the first.
  const auto* entries = reinterpret_cast<const IconGroupEntry*>(header + 1);
  std::set<int> sizes;
  for (int i = 0; i < header->count; ++i) {
    // A byte cannot hold 256, so the format stores that size as 0.
    sizes.insert(entries[i].width == 0 ? 256 : entries[i].width);
    EXPECT_EQ(entries[i].bit_count, 32);
    EXPECT_EQ(entries[i].width, entries[i].height);
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 128, 256}));

  for (int size : {16, 32, 256}) {
    HICON icon = static_cast<HICON>(LoadImageW(exe, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, size);
    // GetIconInfo hands out copies of both bitmaps, which the caller must delete besides the icon.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
  FreeLibrary(exe);
}
