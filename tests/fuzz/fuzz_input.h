/*
 * Lets a fuzz target draw its choices from one flat input through a shared read position, and stop
 * at a broken expectation.
 */
#pragma once
// Reads a fuzzer's bytes as a stream of small decisions; past the end every value is 0.
#include <cstddef>
#include <cstdint>
#include <cstdio>

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Zero n returns early, using no input and avoiding a division by zero. Otherwise two bytes are
  // drawn: 261 with n = 24 gives 21.
  uint32_t Below(uint32_t n) { return n == 0 ? 0 : (static_cast<uint32_t>(Byte()) << 8 | Byte()) % n; }
  // Points into the caller's buffer without copying, and leaves the stream done.
  const uint8_t* Rest(size_t* n) {
    *n = at_ < size_ ? size_ - at_ : 0;
    const uint8_t* p = data_ + (at_ < size_ ? at_ : size_);
    at_ = size_;
    return p;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Unlike assert, it stays active under NDEBUG.
#define FUZZ_CHECK(condition)                                                \
  do {                                                                       \
    if (!(condition)) {                                                      \
      std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      __builtin_trap();                                                      \
    }                                                                        \
  } while (0)
