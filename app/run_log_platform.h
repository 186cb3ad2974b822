#pragma once
// What the run log asks of the platform.
#include <cstdarg>
#include <cstddef>
#include <string>

#include "app/run_log.h"

// Formats with the platform C runtime's wide printf rules into buffer[0..count): a
// longer message is cut to count - 1 characters and terminated. False on a format error.
bool RunLogFormat(wchar_t* buffer, size_t count, const wchar_t* format, va_list args);
// Full path of the log file, or empty when there is none (path too long, no folder).
std::string RunLogPath();
// Local time now and the calling thread's identifier.
LogStamp RunLogNow();
