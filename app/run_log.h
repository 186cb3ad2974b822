#pragma once
// The diagnostic run log "quillet_rec.log" in the temporary folder: one line per
// event, "hh:mm:ss.mmm [tXXXX] " then the message in UTF-8 and a line feed.
#include <cstddef>
#include <cstdint>
#include <string>

// printf-style with a wide format; %ls for wide strings. Silent on every failure.
void LogLine(const wchar_t* format, ...);

struct LogStamp {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  uint32_t thread_id = 0;
};

// "%02d:%02d:%02d.%03d [t%04x] ".
std::string FormatLogPrefix(const LogStamp& stamp);

// UTF-16 (or, where wchar_t is 32-bit, UTF-32) to UTF-8 into out[0..capacity), with a
// terminator. A lone surrogate becomes U+FFFD. False when the text plus terminator
// does not fit; *length then is unspecified.
bool EncodeUtf8(const wchar_t* text, char* out, size_t capacity, size_t* length);
