// The run log's platform hooks on Windows.
#include <windows.h>

#include <cwchar>

#include "app/run_log_platform.h"

bool RunLogFormat(wchar_t* buffer, size_t count, const wchar_t* format, va_list args) {
  // The C runtime's own wide formatter: %s there means a wide string, as callers expect.
  // It writes count - 1 characters of a longer message without a terminator.
  _vsnwprintf(buffer, count - 1, format, args);
  buffer[count - 1] = 0;
  return true;
}

std::string RunLogPath() {
  char folder[MAX_PATH + 1] = {};
  DWORD length = GetTempPathA(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return {};
  std::string path = std::string(folder, length) + "quillet_rec.log";
  if (path.size() >= MAX_PATH) return {};
  return path;
}

LogStamp RunLogNow() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return LogStamp{local.wHour, local.wMinute, local.wSecond, local.wMilliseconds,
                  static_cast<uint32_t>(GetCurrentThreadId())};
}
