/*
 * Appends formatted messages to the run log. LogLine formats into a fixed wide buffer, converts
 * that to UTF-8, and only then opens the file, so a message that fails either step leaves no
 * partial line.
 */
#include "app/run_log.h"

#include <cstdarg>
#include <cstdio>

#include "app/run_log_platform.h"

namespace {

constexpr size_t kMessageChars = 1024;
constexpr size_t kUtf8Bytes = 2048;

// Appends one code point as one to four bytes, or nothing if it does not fit. U+4E2D, for example,
// splits into 4, 0x38 and 0x2D and becomes E4 B8 AD.
bool PutUtf8(uint32_t code, char* out, size_t capacity, size_t& used) {
  char bytes[4];
  size_t n = 0;
  if (code < 0x80) {
    bytes[n++] = static_cast<char>(code);
  } else if (code < 0x800) {
    bytes[n++] = static_cast<char>(0xC0 | (code >> 6));
    bytes[n++] = static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    bytes[n++] = static_cast<char>(0xE0 | (code >> 12));
    bytes[n++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (code & 0x3F));
  } else {
    bytes[n++] = static_cast<char>(0xF0 | (code >> 18));
    bytes[n++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (code & 0x3F));
  }
  if (used + n >= capacity) return false;  // keep room for the terminator
  for (size_t i = 0; i < n; ++i) out[used++] = bytes[i];
  return true;
}

}  // namespace

std::string FormatLogPrefix(const LogStamp& stamp) {
  char prefix[48];
  std::snprintf(prefix, sizeof prefix, "%02d:%02d:%02d.%03d [t%04x] ", stamp.hour, stamp.minute,
                stamp.second, stamp.millisecond, static_cast<unsigned>(stamp.thread_id));
  return prefix;
}

bool EncodeUtf8(const wchar_t* text, char* out, size_t capacity, size_t* length) {
  if (capacity == 0) return false;
  size_t used = 0;
  for (const wchar_t* p = text; *p != 0; ++p) {
    uint32_t code = static_cast<uint32_t>(*p);
    if constexpr (sizeof(wchar_t) == 2) {
      code &= 0xFFFF;
      if (code >= 0xD800 && code <= 0xDBFF) {
        // Reading p[1] stays in bounds: *p is not the terminator, so p[1] is at worst the
        // terminator itself.
        uint32_t low = static_cast<uint32_t>(p[1]) & 0xFFFF;
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra ++p then skips the low
          // half, which would otherwise be encoded again as U+FFFD.
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          ++p;
        } else {
          code = 0xFFFD;
        }
      } else if (code >= 0xDC00 && code <= 0xDFFF) {
        code = 0xFFFD;
      }
    } else if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      code = 0xFFFD;
    }
    if (!PutUtf8(code, out, capacity, used)) return false;
  }
  out[used] = 0;
  *length = used;
  return true;
}

void LogLine(const wchar_t* format, ...) {
  wchar_t message[kMessageChars];
  va_list args;
  va_start(args, format);
  bool formatted = RunLogFormat(message, kMessageChars, format, args);
  va_end(args);
  if (!formatted) return;

  char utf8[kUtf8Bytes];
  size_t utf8_length = 0;
  // At most 2047 bytes fit beside the terminator: 682 three-byte characters pass, while 683 drop
  // the whole message.
  if (!EncodeUtf8(message, utf8, sizeof utf8, &utf8_length)) return;

  std::string path = RunLogPath();
  if (path.empty()) return;
  // Append mode keeps earlier lines, and binary mode keeps the line feed a single byte on Windows.
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) return;
  std::string prefix = FormatLogPrefix(RunLogNow());
  std::fwrite(prefix.data(), 1, prefix.size(), file);
  std::fwrite(utf8, 1, utf8_length, file);
  std::fputc('\n', file);
  std::fclose(file);
}
