// The GIF89a byte stream: header, global table, looping, one image per frame.
#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/run_log.h"
#include "gif/gif_encoder.h"

namespace {

constexpr uint8_t kFirstFramePacked = 0x04;  // leave in place, no transparency
constexpr uint8_t kLaterFramePacked = 0x05;  // leave in place, transparency on
constexpr uint16_t kDelayHundredths = 10;
constexpr size_t kFlushBytes = 1 << 20;

void PutU16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutBytes(std::vector<uint8_t>& out, const char* bytes, size_t count) {
  out.insert(out.end(), bytes, bytes + count);
}

void PutHead(std::vector<uint8_t>& out, int width, int height, const GifColourTable& table) {
  PutBytes(out, "GIF89a", 6);
  PutU16(out, static_cast<uint32_t>(width));
  PutU16(out, static_cast<uint32_t>(height));
  out.push_back(0xF7);  // global table of 256, 8-bit colour resolution, not sorted
  out.push_back(0);     // background index
  out.push_back(0);     // aspect
  out.insert(out.end(), table.begin(), table.end());
  PutBytes(out,
           "\x21\xFF\x0B"
           "NETSCAPE2.0"
           "\x03\x01\x00\x00\x00",
           19);
}

void PutImageHead(std::vector<uint8_t>& out, uint8_t packed, int left, int top, int width, int height) {
  const uint8_t control[] = {
      0x21, 0xF9, 0x04, packed, kDelayHundredths & 0xFF, kDelayHundredths >> 8, kGifTransparentIndex, 0x00};
  out.insert(out.end(), control, control + sizeof control);
  out.push_back(0x2C);
  PutU16(out, static_cast<uint32_t>(left));
  PutU16(out, static_cast<uint32_t>(top));
  PutU16(out, static_cast<uint32_t>(width));
  PutU16(out, static_cast<uint32_t>(height));
  out.push_back(0x00);  // no local table, not interlaced
}

void MapPixels(const uint8_t* pixels, size_t count, const uint8_t* lookup, uint8_t* indices) {
  if constexpr (std::endian::native == std::endian::little) {
    // The pixel as one word B | G << 8 | R << 16: the key's three 5-bit fields in one go.
    for (size_t i = 0; i < count; ++i) {
      uint32_t v;
      std::memcpy(&v, pixels + i * 4, 4);
      indices[i] = lookup[(v >> 9 & 0x7C00) | (v >> 6 & 0x3E0) | (v >> 3 & 0x1F)];
    }
  } else {
    for (size_t i = 0; i < count; ++i, pixels += 4)
      indices[i] = lookup[GifLookupKey(pixels[2], pixels[1], pixels[0])];
  }
}

// Offset of the first pixel that differs in a[0, pixels) and b, or `pixels` when none.
size_t FirstChangedPixel(const uint8_t* a, const uint8_t* b, size_t pixels) {
  constexpr size_t kChunk = 16;  // pixels compared at once
  size_t i = 0;
  while (i + kChunk <= pixels && std::memcmp(a + i * 4, b + i * 4, kChunk * 4) == 0) i += kChunk;
  while (i < pixels && std::memcmp(a + i * 4, b + i * 4, 4) == 0) ++i;
  return i;
}

// One past the last pixel that differs in a[0, pixels) and b, where some pixel does.
size_t EndOfChangedPixels(const uint8_t* a, const uint8_t* b, size_t pixels) {
  constexpr size_t kChunk = 16;
  size_t end = pixels;
  while (end >= kChunk && std::memcmp(a + (end - kChunk) * 4, b + (end - kChunk) * 4, kChunk * 4) == 0)
    end -= kChunk;
  while (std::memcmp(a + (end - 1) * 4, b + (end - 1) * 4, 4) == 0) --end;
  return end;
}

struct ChangeBox {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; right < left when nothing changed
  bool Empty() const { return right < left; }
};

// Index frame of `frame` after `before`, whose indices are `before_indices`, and the
// box of the indices that changed. Pixels equal to those before keep their indices
// (in a screen recording most do), so only rows and spans whose pixels changed are
// mapped and compared.
ChangeBox MapFrameAfter(const uint8_t* frame, const uint8_t* before, const std::vector<uint8_t>& before_indices,
                        const std::vector<uint8_t>& lookup, int width, int height, std::vector<uint8_t>& indices) {
  ChangeBox box;
  box.left = width;
  const size_t w = static_cast<size_t>(width);
  for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
    const uint8_t* row = frame + y * w * 4;
    const uint8_t* old_row = before + y * w * 4;
    uint8_t* out = indices.data() + y * w;
    const uint8_t* old_out = before_indices.data() + y * w;
    if (std::memcmp(row, old_row, w * 4) == 0) {
      std::memcpy(out, old_out, w);
      continue;
    }
    const size_t first = FirstChangedPixel(row, old_row, w);
    const size_t end = EndOfChangedPixels(row, old_row, w);
    std::memcpy(out, old_out, first);
    MapPixels(row + first * 4, end - first, lookup.data(), out + first);
    std::memcpy(out + end, old_out + end, w - end);

    size_t left = first, right = end;  // right is one past
    while (left < end && out[left] == old_out[left]) ++left;
    if (left == end) continue;  // new pixels, same indices
    while (out[right - 1] == old_out[right - 1]) --right;
    if (box.Empty()) box.top = static_cast<int>(y);
    box.bottom = static_cast<int>(y);
    box.left = std::min(box.left, static_cast<int>(left));
    box.right = std::max(box.right, static_cast<int>(right - 1));
  }
  return box;
}

// Changed indices inside the box; 255 where nothing changed.
void CutChanges(const std::vector<uint8_t>& previous, const std::vector<uint8_t>& current, int width,
                const ChangeBox& box, std::vector<uint8_t>& image) {
  const size_t box_width = static_cast<size_t>(box.right - box.left + 1);
  image.resize(box_width * static_cast<size_t>(box.bottom - box.top + 1));
  uint8_t* out = image.data();
  for (int y = box.top; y <= box.bottom; ++y) {
    const size_t start = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(box.left);
    const uint8_t* a = previous.data() + start;
    const uint8_t* b = current.data() + start;
    for (size_t x = 0; x < box_width; ++x) out[x] = a[x] == b[x] ? kGifTransparentIndex : b[x];
    out += box_width;
  }
}

bool SizeFits(int width, int height) { return width > 0 && height > 0 && width <= 0xFFFF && height <= 0xFFFF; }

bool FramesFit(const std::vector<GifFrame>& frames, int width, int height) {
  if (!SizeFits(width, height)) return false;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  return std::all_of(frames.begin(), frames.end(), [&](const GifFrame& f) { return f.size() == bytes; });
}

GifFrameRefs RefsOf(const std::vector<GifFrame>& frames) {
  GifFrameRefs refs;
  refs.reserve(frames.size());
  for (const GifFrame& frame : frames) refs.push_back(frame.data());
  return refs;
}

struct Recording {
  const GifFrameRefs& frames;
  int width;
  int height;
  const std::vector<uint8_t>& lookup;
  size_t Pixels() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
};

// What one encoder keeps between the frames it encodes.
struct FrameScratch {
  std::vector<uint8_t> previous, current, image;
  size_t previous_frame = SIZE_MAX;  // the frame whose indices `previous` holds
};

// Appends the images of frames [first, last). A frame's image depends only on its own and
// the previous frame's pixels, so any range can be encoded on its own: when `previous` does
// not already hold the indices of the frame before the range, they are mapped afresh.
void EncodeFrames(const Recording& r, size_t first, size_t last, FrameScratch& s, std::vector<uint8_t>& out) {
  const size_t pixels = r.Pixels();
  if (s.previous.size() != pixels) {
    s.previous.resize(pixels);
    s.current.resize(pixels);
    s.previous_frame = SIZE_MAX;
  }
  if (first > 0 && s.previous_frame != first - 1) MapPixels(r.frames[first - 1], pixels, r.lookup.data(), s.previous.data());
  for (size_t f = first; f < last; ++f) {
    if (f == 0) {
      MapPixels(r.frames[0], pixels, r.lookup.data(), s.current.data());
      PutImageHead(out, kFirstFramePacked, 0, 0, r.width, r.height);
      LzwEncode(s.current, out);
    } else {
      const ChangeBox box = MapFrameAfter(r.frames[f], r.frames[f - 1], s.previous, r.lookup, r.width, r.height, s.current);
      if (box.Empty()) {
        PutImageHead(out, kLaterFramePacked, 0, 0, 1, 1);
        const uint8_t transparent = kGifTransparentIndex;
        LzwEncode(std::span<const uint8_t>(&transparent, 1), out);
      } else {
        CutChanges(s.previous, s.current, r.width, box, s.image);
        PutImageHead(out, kLaterFramePacked, box.left, box.top, box.right - box.left + 1, box.bottom - box.top + 1);
        LzwEncode(s.image, out);
      }
    }
    std::swap(s.previous, s.current);
    s.previous_frame = f;
  }
}

using FlushFn = std::function<bool(std::vector<uint8_t>&)>;

void Report(const GifEncodeOptions& options, size_t written, size_t total) {
  if (options.progress) options.progress(written, total);
}

// The one-core encoder: frame after frame.
bool EncodeSerially(const Recording& r, const GifEncodeOptions& options, std::vector<uint8_t>& out,
                    const FlushFn& flush) {
  bool ok = true;
  FrameScratch scratch;
  const size_t n = r.frames.size();
  for (size_t f = 0; f < n; ++f) {
    EncodeFrames(r, f, f + 1, scratch, out);
    if (out.size() >= kFlushBytes) ok = flush(out) && ok;
    Report(options, f + 1, n);
  }
  return ok;
}

constexpr size_t kMaxChunkFrames = 8;

// Workers take runs of consecutive frames in turn and compress them into their own buffers;
// this thread appends the buffers in frame order. At most a few runs per worker wait to be
// written, so the compressed bytes held stay bounded however long the recording is.
class ParallelEncoder {
 public:
  ParallelEncoder(const Recording& r, unsigned threads) : r_(r), threads_(threads) {
    const size_t n = r.frames.size();
    chunk_ = std::clamp<size_t>(n / (static_cast<size_t>(threads) * 4), 1, kMaxChunkFrames);
    chunks_ = (n + chunk_ - 1) / chunk_;
    slots_.resize(static_cast<size_t>(threads) + threads / 2 + 1);
  }

  bool Run(const GifEncodeOptions& options, std::vector<uint8_t>& out, const FlushFn& flush) {
    std::vector<std::thread> pool;
    const size_t wanted = std::min<size_t>(threads_, chunks_);
    pool.reserve(wanted);
    for (size_t i = 0; i < wanted; ++i) {
      try {
        pool.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // fewer threads than asked for still finish the job
      }
    }
    if (pool.empty()) return EncodeSerially(r_, options, out, flush);
    bool ok = true;
    try {
      ok = Collect(options, out, flush);
    } catch (const std::bad_alloc&) {
      // No thread may be left running: the workers take no further run and end.
      std::lock_guard<std::mutex> lock(mutex_);
      next_ = chunks_;
      out_of_memory_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : pool) t.join();
    return ok && !out_of_memory_;
  }

 private:
  struct Slot {
    std::vector<uint8_t> bytes;
    bool ready = false;
  };

  // Appends the runs in frame order as the workers finish them.
  bool Collect(const GifEncodeOptions& options, std::vector<uint8_t>& out, const FlushFn& flush) {
    bool ok = true;
    std::vector<uint8_t> bytes;
    const size_t n = r_.frames.size();
    for (size_t c = 0; c < chunks_; ++c) {
      Slot& slot = slots_[c % slots_.size()];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!slot.ready) {
          if (changed_.wait_for(lock, std::chrono::milliseconds(50)) == std::cv_status::timeout) {
            lock.unlock();
            Report(options, std::min(n, c * chunk_), n);
            lock.lock();
          }
        }
        bytes.swap(slot.bytes);
        slot.ready = false;
        ++written_;
      }
      changed_.notify_all();
      out.insert(out.end(), bytes.begin(), bytes.end());
      if (out.size() >= kFlushBytes) ok = flush(out) && ok;
      Report(options, std::min(n, (c + 1) * chunk_), n);
    }
    return ok;
  }

  void Work() {
    FrameScratch scratch;
    std::vector<uint8_t> bytes;
    for (;;) {
      size_t c;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return next_ >= chunks_ || next_ < written_ + slots_.size(); });
        if (next_ >= chunks_) return;
        c = next_++;
      }
      bytes.clear();
      const size_t first = c * chunk_;
      bool encoded = true;
      try {
        EncodeFrames(r_, first, std::min(r_.frames.size(), first + chunk_), scratch, bytes);
      } catch (const std::bad_alloc&) {
        encoded = false;  // the run is handed over empty and the whole stream fails
        bytes.clear();
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!encoded) out_of_memory_ = true;
        Slot& slot = slots_[c % slots_.size()];
        slot.bytes.swap(bytes);
        slot.ready = true;
      }
      changed_.notify_all();
    }
  }

  const Recording& r_;
  unsigned threads_;
  size_t chunk_ = 1;
  size_t chunks_ = 0;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;     // the next run to take
  size_t written_ = 0;  // runs appended to the output
  bool out_of_memory_ = false;
};

unsigned EncodingThreads(const GifEncodeOptions& options) {
  if (options.threads != 0) return options.threads;
  return std::max(1u, std::thread::hardware_concurrency());
}

// Builds the stream in `out` and calls `flush(out)` whenever it has grown past
// kFlushBytes and at the end; the flush may take the bytes away (and empty `out`) or
// leave them, and returns false when it could not take them.
bool EncodeStreamOrThrow(const GifFrameRefs& frames, int width, int height, const std::vector<uint32_t>& palette,
                         const GifEncodeOptions& options, std::vector<uint8_t>& out, const FlushFn& flush) {
  const GifColourTable table = BuildGifColourTable(palette);
  const std::vector<uint8_t> lookup = BuildGifLookup(table);
  LogLine(L"WriteGif diff: lut max=%d (must be <255) pal=%d",
          static_cast<int>(*std::max_element(lookup.begin(), lookup.end())),
          static_cast<int>(palette.size()));

  PutHead(out, width, height, table);
  const Recording recording{frames, width, height, lookup};
  const unsigned threads = EncodingThreads(options);
  bool ok = threads <= 1 || frames.size() < 2 ? EncodeSerially(recording, options, out, flush)
                                              : ParallelEncoder(recording, threads).Run(options, out, flush);
  out.push_back(0x3B);
  return flush(out) && ok;
}

// No memory for a buffer (the lookup, a frame's indices, the output) fails the stream.
bool EncodeStream(const GifFrameRefs& frames, int width, int height, const std::vector<uint32_t>& palette,
                  const GifEncodeOptions& options, std::vector<uint8_t>& out, const FlushFn& flush) {
  if (palette.empty()) return false;  // no colours were learnt
  try {
    return EncodeStreamOrThrow(frames, width, height, palette, options, out, flush);
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
}

bool WriteToFile(std::FILE* file, const GifFrameRefs& frames, int width, int height,
                 const std::vector<uint32_t>& palette, const GifEncodeOptions& options) {
  std::vector<uint8_t> out;
  try {
    out.reserve(kFlushBytes + (1 << 16));
  } catch (const std::bad_alloc&) {
    return false;
  }
  bool ok = EncodeStream(frames, width, height, palette, options, out, [file](std::vector<uint8_t>& bytes) {
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    bytes.clear();
    return written;
  });
  ok = std::fflush(file) == 0 && ok;
  return ok && std::ferror(file) == 0;
}

std::vector<uint8_t> EncodeToMemory(const GifFrameRefs& frames, int width, int height,
                                    const std::vector<uint32_t>& palette, const GifEncodeOptions& options) {
  std::vector<uint8_t> gif;
  if (!EncodeStream(frames, width, height, palette, options, gif, [](std::vector<uint8_t>&) { return true; }))
    return {};
  return gif;
}

}  // namespace

bool WriteGif(std::FILE* file, const std::vector<GifFrame>& frames, int width, int height,
              const std::vector<uint32_t>& palette, const GifEncodeOptions& options) {
  if (file == nullptr || !FramesFit(frames, width, height)) return false;
  return WriteToFile(file, RefsOf(frames), width, height, palette, options);
}

bool WriteGif(std::FILE* file, const GifFrameRefs& frames, int width, int height,
              const std::vector<uint32_t>& palette, const GifEncodeOptions& options) {
  if (file == nullptr || !SizeFits(width, height)) return false;
  return WriteToFile(file, frames, width, height, palette, options);
}

std::vector<uint8_t> EncodeGif(const std::vector<GifFrame>& frames, int width, int height,
                               const std::vector<uint32_t>& palette, const GifEncodeOptions& options) {
  if (!FramesFit(frames, width, height)) return {};
  return EncodeToMemory(RefsOf(frames), width, height, palette, options);
}

std::vector<uint8_t> EncodeGif(const GifFrameRefs& frames, int width, int height,
                               const std::vector<uint32_t>& palette, const GifEncodeOptions& options) {
  if (!SizeFits(width, height)) return {};
  return EncodeToMemory(frames, width, height, palette, options);
}
