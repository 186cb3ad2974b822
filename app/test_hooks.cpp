/*
 * Counts the GDI, USER and GDI+ objects the process holds and returns the count a test asks for.
 * One environment switch gates it: LiveObjectsMessage registers its message and TestHookNumber
 * reads its variable only with the switch on. The tray window procedure matches that message and
 * hands its wparam to AnswerLiveObjects, which picks the counter.
 */
#include "app/test_hooks.h"

#include <cwchar>

#include <winternl.h>

#include <cstdint>

#include "app/live_objects.h"

namespace {

// Wine keeps each process's GDI objects in a table that the process environment block points
// at (the field Windows calls GdiSharedHandleTable); an entry in use has a non-zero type. It is
// read only where GetGuiResources does not count, as under Wine.
struct GdiTableEntry {
  uint64_t object;
  uint32_t owner;
  uint16_t unique;
  uint8_t type;
  uint8_t flags;
  uint64_t user;
};
static_assert(sizeof(GdiTableEntry) == 24);
constexpr size_t kGdiTableEntries = 0x10000;
// Offset of the table pointer within the 64-bit process environment block; the 24-byte entry is
// likewise the 64-bit layout.
constexpr size_t kPebGdiTableOffset = 0xF8;

const uint8_t* ProcessEnvironmentBlock() {
  using QueryProcess = NTSTATUS(WINAPI*)(HANDLE, PROCESSINFOCLASS, void*, ULONG, ULONG*);
  auto query = reinterpret_cast<QueryProcess>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  PROCESS_BASIC_INFORMATION basic{};
  if (query == nullptr || query(GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0)
    return nullptr;
  return reinterpret_cast<const uint8_t*>(basic.PebBaseAddress);
}

int64_t GdiObjectsInProcessTable() {
  const uint8_t* peb = ProcessEnvironmentBlock();
  if (peb == nullptr) return 0;
  const auto* table = *reinterpret_cast<const GdiTableEntry* const*>(peb + kPebGdiTableOffset);
  if (table == nullptr) return 0;
  int64_t used = 0;
  for (size_t i = 0; i < kGdiTableEntries; ++i) used += table[i].type != 0;
  return used;
}

// A count of 0 is taken to mean that the system does not count, so the table is walked instead;
// that walk also gives 0 when it finds no table.
int64_t GdiObjectsOfProcess() {
  DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  return counted != 0 ? counted : GdiObjectsInProcessTable();
}

// Relies on the kinds running from 0 up to kCount without gaps. GDI bitmaps are left out because
// kLiveOwnedBitmaps reports them.
int64_t GdiplusObjects() {
  int64_t total = 0;
  for (int k = 0; k < static_cast<int>(LiveObjectKind::kCount); ++k)
    if (static_cast<LiveObjectKind>(k) != LiveObjectKind::kGdiBitmap) total += LiveObjects(static_cast<LiveObjectKind>(k));
  return total;
}

}  // namespace

bool TestHooksEnabled() {
  static const bool enabled = [] {
    wchar_t value[4] = {};
    // The length returned leaves out the terminator, so only the exact text 1 passes: 10 returns 2
    // and is refused.
    return GetEnvironmentVariableW(L"QUILLET_TEST_HOOKS", value, 4) == 1 && value[0] == L'1';
  }();
  return enabled;
}

std::optional<uint64_t> TestHookNumber(const wchar_t* name) {
  wchar_t value[24] = {};
  const DWORD length = TestHooksEnabled() ? GetEnvironmentVariableW(name, value, 24) : 0;
  if (length == 0 || length >= 24) return std::nullopt;
  return std::wcstoull(value, nullptr, 10);
}

UINT LiveObjectsMessage() {
  static const UINT message = TestHooksEnabled() ? RegisterWindowMessageW(L"QUILLET_LIVE_OBJECTS") : 0u;
  return message;
}

LRESULT AnswerLiveObjects(WPARAM query) {
  switch (query) {
    case kLiveGdiObjects:
      return static_cast<LRESULT>(GdiObjectsOfProcess());
    case kLiveUserObjects:
      return static_cast<LRESULT>(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS));
    case kLiveGdiplusObjects:
      return static_cast<LRESULT>(GdiplusObjects());
    case kLiveOwnedBitmaps:
      return static_cast<LRESULT>(LiveObjects(LiveObjectKind::kGdiBitmap));
    default:
      // Cannot be mistaken for a count, since 0 is a valid answer.
      return -1;
  }
}
