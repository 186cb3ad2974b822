// Median-cut palette and the colour lookup table of the GIF encoder.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "app/run_log.h"
#include "gif/gif_encoder.h"

namespace {

constexpr int kMaxBoxes = 256;
constexpr int kChannelShift[3] = {16, 8, 0};  // red, green, blue of 0x00RRGGBB

// A run of samples [begin, end) with a histogram of each channel, from which its
// extremes and its mean follow.
struct ColourBox {
  size_t begin = 0;
  size_t end = 0;
  std::array<std::array<uint32_t, 256>, 3> histogram{};
  int low[3] = {255, 255, 255};
  int high[3] = {0, 0, 0};

  size_t Count() const { return end - begin; }
  int Range(int channel) const { return high[channel] - low[channel]; }
  int LargestRange() const { return std::max({Range(0), Range(1), Range(2)}); }

  // Extremes from the histograms; an empty box keeps low 255 and high 0.
  void Measure() {
    for (int c = 0; c < 3; ++c) {
      int v = 0;
      while (v < 256 && histogram[c][v] == 0) ++v;
      low[c] = v < 256 ? v : 255;
      v = 255;
      while (v >= 0 && histogram[c][v] == 0) --v;
      high[c] = v >= 0 ? v : 0;
    }
  }
};

// Runs job(part) for part 0 .. parts - 1, on threads of their own when there is more than
// one; a thread that cannot be started runs its part here. A part that runs out of memory
// ends its own thread quietly and the failure is raised here, once all have ended.
template <typename Job>
void ForEachPart(size_t parts, const Job& job) {
  std::vector<std::thread> threads;
  std::atomic<bool> out_of_memory{false};
  auto guarded = [&job, &out_of_memory](size_t part) {
    try {
      job(part);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    }
  };
  for (size_t part = 1; part < parts; ++part) {
    try {
      threads.emplace_back(guarded, part);
    } catch (const std::system_error&) {
      guarded(part);
    }
  }
  guarded(0);
  for (std::thread& t : threads) t.join();
  if (out_of_memory) throw std::bad_alloc();
}

size_t PartsFor(size_t work, size_t per_part) {
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<size_t>(work / per_part, 1, cores);
}

// Frames that are null (not of this recording) give no samples. Each sampled frame has its
// own place in the list, so frames are sampled in parallel.
std::vector<uint32_t> CollectSamples(const GifFrameRefs& frames, int width, int height) {
  std::vector<uint32_t> samples;
  if (width <= 0 || height <= 0) return samples;
  const size_t per_frame = static_cast<size_t>((width + 3) / 4) * static_cast<size_t>((height + 3) / 4);
  std::vector<const uint8_t*> sampled;
  for (size_t f = 0; f < frames.size(); f += 4) {
    if (frames[f] != nullptr) sampled.push_back(frames[f]);
  }
  samples.resize(per_frame * sampled.size());
  const size_t parts = PartsFor(sampled.size(), 2);
  ForEachPart(parts, [&](size_t part) {
    for (size_t i = part; i < sampled.size(); i += parts) {
      uint32_t* out = samples.data() + i * per_frame;
      for (int y = 0; y < height; y += 4) {
        const uint8_t* row = sampled[i] + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
        for (int x = 0; x < width; x += 4) {
          const uint8_t* p = row + static_cast<size_t>(x) * 4;
          *out++ = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
        }
      }
    }
  });
  return samples;
}

using ChannelHistograms = std::array<std::array<uint32_t, 256>, 3>;

void CountInto(ChannelHistograms& histogram, uint32_t colour) {
  ++histogram[0][colour >> 16 & 0xFF];
  ++histogram[1][colour >> 8 & 0xFF];
  ++histogram[2][colour & 0xFF];
}

void AddInto(ChannelHistograms& total, const ChannelHistograms& part) {
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) total[c][v] += part[c][v];
}

// The box with at least 2 samples and the greatest channel range (0 counts); the
// earlier box on equal ranges. -1 when none qualifies.
int ChooseBoxToSplit(const std::vector<ColourBox>& boxes) {
  int chosen = -1;
  int chosen_range = -1;
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i].Count() < 2) continue;
    int range = boxes[i].LargestRange();
    if (range > chosen_range) {
      chosen = static_cast<int>(i);
      chosen_range = range;
    }
  }
  return chosen;
}

int SplitChannel(const ColourBox& box) {
  int r = box.Range(0), g = box.Range(1), b = box.Range(2);
  if (r >= g && r >= b) return 0;
  if (g >= r && g >= b) return 1;
  return 2;
}

// Orders the box's samples so that position k (from the box's start) holds what a full
// sort by the channel would put there, nothing larger before it and nothing smaller
// after it, and moves positions k.. into `upper`. A counting selection: values below
// the k-th, then equal, then above, each group in its previous order, so the result
// depends on nothing but the samples. A large box is cut into consecutive pieces that
// are placed in parallel: each piece's share of every group follows from the counts of
// the pieces before it, which gives the same order as one pass.
void SplitBox(std::vector<uint32_t>& samples, std::vector<uint32_t>& scratch, ColourBox& box, int channel,
              size_t k, ColourBox& upper) {
  const std::array<uint32_t, 256>& counts = box.histogram[static_cast<size_t>(channel)];
  size_t below = 0;
  int pivot = 0;
  while (below + counts[pivot] <= k) below += counts[pivot++];
  const size_t equal_in_lower = k - below;
  const int shift = kChannelShift[channel];
  auto value = [shift](uint32_t colour) { return static_cast<int>((colour >> shift) & 0xFF); };

  const size_t count = box.Count();
  const size_t parts = PartsFor(count, 1 << 18);
  const size_t piece = (count + parts - 1) / parts;
  struct Piece {
    size_t begin = 0, end = 0;
    size_t below = 0, equal = 0;  // counts within the piece
    size_t next_below = 0, next_equal = 0, next_above = 0;  // where its groups start
    ChannelHistograms lower{};
  };
  std::vector<Piece> pieces(parts);
  for (size_t p = 0; p < parts; ++p) {
    pieces[p].begin = box.begin + std::min(count, p * piece);
    pieces[p].end = box.begin + std::min(count, (p + 1) * piece);
  }
  if (parts > 1) {
    ForEachPart(parts, [&](size_t p) {
      Piece& x = pieces[p];
      for (size_t i = x.begin; i < x.end; ++i) {
        const int v = value(samples[i]);
        x.below += v < pivot;
        x.equal += v == pivot;
      }
    });
  }
  size_t at_below = 0, at_equal = below, at_above = below + counts[pivot];
  for (Piece& x : pieces) {
    x.next_below = at_below;
    x.next_equal = at_equal;
    x.next_above = at_above;
    at_below += x.below;
    at_equal += x.equal;
    at_above += (x.end - x.begin) - x.below - x.equal;
  }

  // Every sample is placed and the lower part counted; the upper part's histograms are the rest.
  uint32_t* out = scratch.data();
  ForEachPart(parts, [&](size_t p) {
    Piece& x = pieces[p];
    for (size_t i = x.begin; i < x.end; ++i) {
      const uint32_t colour = samples[i];
      const int v = value(colour);
      bool in_lower;
      if (v < pivot) {
        out[x.next_below++] = colour;
        in_lower = true;
      } else if (v == pivot) {
        in_lower = x.next_equal - below < equal_in_lower;
        out[x.next_equal++] = colour;
      } else {
        out[x.next_above++] = colour;
        in_lower = false;
      }
      if (in_lower) CountInto(x.lower, colour);
    }
  });
  // Pieces write into each other's ranges: the copy back waits for all of them.
  ForEachPart(parts, [&](size_t p) {
    const Piece& x = pieces[p];
    std::copy(out + (x.begin - box.begin), out + (x.end - box.begin),
              samples.begin() + static_cast<std::ptrdiff_t>(x.begin));
  });

  ChannelHistograms lower{};
  for (const Piece& x : pieces) AddInto(lower, x.lower);
  upper.begin = box.begin + k;
  upper.end = box.end;
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < 256; ++v) upper.histogram[c][v] = box.histogram[c][v] - lower[c][v];
  }
  box.end = upper.begin;
  box.histogram = lower;
  box.Measure();
  upper.Measure();
}

// Integer mean of each channel, rounded down; 0 for an empty box.
uint32_t MeanColour(const ColourBox& box) {
  if (box.Count() == 0) return 0;
  uint32_t colour = 0;
  for (int c = 0; c < 3; ++c) {
    uint64_t sum = 0;
    for (int v = 0; v < 256; ++v) sum += static_cast<uint64_t>(v) * box.histogram[c][v];
    colour |= static_cast<uint32_t>(sum / box.Count()) << kChannelShift[c];
  }
  return colour;
}

std::vector<uint32_t> MedianCutPalette(const GifFrameRefs& frames, int width, int height) {
  std::vector<uint32_t> samples = CollectSamples(frames, width, height);
  std::vector<uint32_t> palette;
  if (samples.empty()) {
    palette.push_back(0);
  } else {
    std::vector<uint32_t> scratch(samples.size());
    std::vector<ColourBox> boxes;
    boxes.reserve(kMaxBoxes);
    boxes.emplace_back();
    ColourBox& all = boxes.back();
    all.end = samples.size();
    const size_t parts = PartsFor(samples.size(), 1 << 18);
    std::vector<ChannelHistograms> counted(parts);
    ForEachPart(parts, [&](size_t part) {
      for (size_t i = part * samples.size() / parts; i < (part + 1) * samples.size() / parts; ++i)
        CountInto(counted[part], samples[i]);
    });
    for (const ChannelHistograms& part : counted) AddInto(all.histogram, part);
    all.Measure();
    while (boxes.size() < static_cast<size_t>(kMaxBoxes)) {
      int chosen = ChooseBoxToSplit(boxes);
      if (chosen < 0) break;
      ColourBox upper;
      ColourBox& box = boxes[static_cast<size_t>(chosen)];
      SplitBox(samples, scratch, box, SplitChannel(box), box.Count() / 2, upper);
      boxes.push_back(upper);
    }
    for (const ColourBox& box : boxes) palette.push_back(MeanColour(box));
  }
  size_t padded = 2;
  while (padded < palette.size()) padded *= 2;
  palette.resize(padded, 0);
  return palette;
}

}  // namespace

std::vector<uint32_t> BuildGifPalette(const std::vector<GifFrame>& frames, int width, int height) {
  const size_t frame_bytes = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) * 4;
  GifFrameRefs refs;
  refs.reserve(frames.size());
  for (const GifFrame& frame : frames) refs.push_back(frame.size() < frame_bytes ? nullptr : frame.data());
  return BuildGifPalette(refs, width, height);
}

std::vector<uint32_t> BuildGifPalette(const GifFrameRefs& frames, int width, int height) {
  try {
    return MedianCutPalette(frames, width, height);
  } catch (const std::bad_alloc&) {
    return {};  // no memory to learn the colours: the recording cannot be written now
  }
}

std::vector<uint32_t> LearnGifPalette(const GifFrameRefs& frames, int width, int height) {
  std::vector<uint32_t> palette = BuildGifPalette(frames, width, height);
  LogLine(L"SaveGifToDisk palette=%d entries", static_cast<int>(palette.size()));
  return palette;
}

std::vector<uint32_t> LearnGifPalette(const std::vector<GifFrame>& frames, int width, int height) {
  std::vector<uint32_t> palette = BuildGifPalette(frames, width, height);
  LogLine(L"SaveGifToDisk palette=%d entries", static_cast<int>(palette.size()));
  return palette;
}

GifColourTable BuildGifColourTable(const std::vector<uint32_t>& palette) {
  GifColourTable table{};
  const size_t used = std::min<size_t>(palette.size(), kGifTransparentIndex);
  for (size_t i = 0; i < used; ++i) {
    table[i * 3 + 0] = static_cast<uint8_t>(palette[i] >> 16);
    table[i * 3 + 1] = static_cast<uint8_t>(palette[i] >> 8);
    table[i * 3 + 2] = static_cast<uint8_t>(palette[i]);
  }
  return table;
}

std::vector<uint8_t> BuildGifLookup(const GifColourTable& table) {
  // Only the first entry of each distinct colour can win (the lowest index wins ties),
  // so repeats, such as the black filler entries, are searched once.
  std::vector<int> reds, greens, blues;
  std::vector<uint8_t> indices;
  for (int i = 0; i < kGifTransparentIndex; ++i) {
    const int r = table[i * 3], g = table[i * 3 + 1], b = table[i * 3 + 2];
    bool seen = false;
    for (size_t j = 0; j < indices.size() && !seen; ++j)
      seen = reds[j] == r && greens[j] == g && blues[j] == b;
    if (seen) continue;
    reds.push_back(r);
    greens.push_back(g);
    blues.push_back(b);
    indices.push_back(static_cast<uint8_t>(i));
  }

  const size_t count = indices.size();
  std::vector<int> red_green_distances(count);
  int* red_green = red_green_distances.data();
  const int* candidate_red = reds.data();
  const int* candidate_green = greens.data();
  const int* candidate_blue = blues.data();
  std::vector<uint8_t> lookup(kGifLookupSize);
  for (int r = 0; r < 32; ++r) {
    const int red = r << 3 | r >> 2;
    for (int g = 0; g < 32; ++g) {
      const int green = g << 3 | g >> 2;
      for (size_t j = 0; j < count; ++j) {
        const int dr = red - candidate_red[j], dg = green - candidate_green[j];
        red_green[j] = dr * dr + dg * dg;
      }
      for (int b = 0; b < 32; ++b) {
        const int blue = b << 3 | b >> 2;
        int best_distance = 1 << 30;
        size_t best = 0;
        for (size_t j = 0; j < count; ++j) {
          const int db = blue - candidate_blue[j];
          const int distance = red_green[j] + db * db;
          if (distance < best_distance) {
            best_distance = distance;
            best = j;
          }
        }
        lookup[static_cast<size_t>(r << 10 | g << 5 | b)] = indices[best];
      }
    }
  }
  return lookup;
}
