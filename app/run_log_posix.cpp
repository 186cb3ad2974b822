// Native stand-ins for the run log's platform hooks, used by tests and benchmarks.
// The folder comes from QUILLET_LOG_DIR, else TMPDIR, else /tmp.
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cwchar>
#include <ctime>
#include <vector>

#include "app/run_log_platform.h"

bool RunLogFormat(wchar_t* buffer, size_t count, const wchar_t* format, va_list args) {
  std::vector<wchar_t> wide(64 * 1024);
  int n = std::vswprintf(wide.data(), wide.size(), format, args);
  if (n < 0) return false;
  size_t keep = static_cast<size_t>(n) < count ? static_cast<size_t>(n) : count - 1;
  std::wmemcpy(buffer, wide.data(), keep);
  buffer[keep] = 0;
  return true;
}

std::string RunLogPath() {
  const char* dir = std::getenv("QUILLET_LOG_DIR");
  if (dir == nullptr) dir = std::getenv("TMPDIR");
  if (dir == nullptr) dir = "/tmp";
  return std::string(dir) + "/quillet_rec.log";
}

LogStamp RunLogNow() {
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  return LogStamp{local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000),
                  static_cast<uint32_t>(syscall(SYS_gettid))};
}
