#pragma once
// What the program tells a test about itself, only when QUILLET_TEST_HOOKS=1 is in its
// environment; otherwise none of these messages is even registered.
#include <windows.h>

#include <cstdint>
#include <optional>

bool TestHooksEnabled();
// The number a test put in the environment variable `name` (decimal), only with the hooks on;
// none when the hooks are off or the variable is unset or longer than 20 digits.
std::optional<uint64_t> TestHookNumber(const wchar_t* name);

// The registered message "QUILLET_LIVE_OBJECTS", sent to the tray window (0 without hooks).
// Its answer, by wparam (a LiveObjectsQuery): how many objects of that sort live now.
UINT LiveObjectsMessage();
enum LiveObjectsQuery : WPARAM {
  kLiveGdiObjects = 0,      // every GDI object of the process, as the system counts them
  kLiveUserObjects = 1,     // USER objects of the process (0 where the system does not count)
  kLiveGdiplusObjects = 2,  // GDI+ objects made through the program's owning wrappers
  kLiveOwnedBitmaps = 3,    // GDI bitmaps held by those wrappers
};
LRESULT AnswerLiveObjects(WPARAM query);
