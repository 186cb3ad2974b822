#include "scroll/stitch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/run_log.h"
#include "scroll/block_fingerprint.h"
#include "scroll/frame_match.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kMinFrameSide = 40;
constexpr int kPixelDifference = 18;  // |dB| + |dG| + |dR| above this: the pixel changed
constexpr int kMissesEndingWalk = 4;

size_t Stride(const StitchState& state) { return static_cast<size_t>(state.width) * 4; }

uint8_t* BufferRow(StitchState& state, int buffer_row) {
  return state.buffer.get() + Stride(state) * static_cast<size_t>(buffer_row);
}

bool PixelDiffers(const uint8_t* a, const uint8_t* b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > kPixelDifference;
}

// A row is static when at most `tolerance` of its compared pixels changed; counting stops
// once that is exceeded, which for a moving page is usually early in the row.
bool RowIsStatic(const uint8_t* a, const uint8_t* b, int compared_width, int tolerance) {
  int differing = 0;
  int x = 0;
#if defined(__SSE2__)
  static constexpr int kBitsOf[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
  const __m128i blue_red = _mm_set1_epi32(0x00FF00FF);
  const __m128i green = _mm_set1_epi32(0x000000FF);
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i limit = _mm_set1_epi32(kPixelDifference);
  for (; x + 16 <= compared_width; x += 16) {
    for (int k = 0; k < 16; k += 4) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * (x + k)));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * (x + k)));
      const __m128i d = _mm_or_si128(_mm_subs_epu8(va, vb), _mm_subs_epu8(vb, va));
      // 16-bit halves (B + G, R + 0) summed pairwise: one B + G + R per pixel, alpha left out.
      const __m128i halves = _mm_add_epi16(_mm_and_si128(d, blue_red),
                                           _mm_and_si128(_mm_srli_epi32(d, 8), green));
      const __m128i sums = _mm_madd_epi16(halves, ones);
      differing += kBitsOf[_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(sums, limit)))];
    }
    if (differing > tolerance) return false;
  }
#endif
  for (; x < compared_width; ++x) {
    if (PixelDiffers(a + 4 * x, b + 4 * x) && ++differing > tolerance) return false;
  }
  return differing <= tolerance;
}

// Grows the buffer to room for `count` more rows and inserts them at accumulated row `at`.
// Most of the new spare room goes to the side that ran out.
bool GrowAndInsert(StitchState& state, int at, const uint8_t* rows, int count, bool room_above) {
  const size_t stride = Stride(state);
  const int needed = state.acc_height + count;
  const int capacity = std::max(
      needed, std::min(needed + std::max(needed / 2, 2 * state.height), kMaxAccumulatedRows));
  void* grown = std::realloc(state.buffer.get(), stride * static_cast<size_t>(capacity));
  if (grown == nullptr) return false;
  state.buffer.release();
  state.buffer.reset(static_cast<uint8_t*>(grown));
  const int spare = capacity - needed;
  const int spare_above = room_above ? spare - spare / 4 : spare / 4;
  // The image keeps its place in the grown block; its two parts move to where they belong,
  // in the order that never writes over a part not yet moved.
  auto move_head = [&] {
    std::memmove(BufferRow(state, spare_above), BufferRow(state, state.spare_above), stride * at);
  };
  auto move_tail = [&] {
    std::memmove(BufferRow(state, spare_above + at + count), BufferRow(state, state.spare_above + at),
                 stride * (state.acc_height - at));
  };
  if (spare_above >= state.spare_above) {
    move_tail();
    move_head();
  } else {
    move_head();
    move_tail();
  }
  std::memcpy(BufferRow(state, spare_above + at), rows, stride * count);
  state.capacity_rows = capacity;
  state.spare_above = spare_above;
  state.acc_height = needed;
  return true;
}

// Inserts `count` rows at accumulated row `at`. The rows on the shorter side of the
// insertion point move into the spare room on that side (a band above the footer moves only
// the footer); when that side is full the buffer grows, and only once it has reached the
// height cap do the rows on the longer side move, or the whole image slide over.
bool InsertRows(StitchState& state, int at, const uint8_t* rows, int count) {
  const size_t stride = Stride(state);
  const int spare_below = state.capacity_rows - state.spare_above - state.acc_height;
  const int rows_before = at;
  const int rows_after = state.acc_height - at;
  const bool move_before = rows_before <= rows_after;
  const bool fits_before = state.spare_above >= count;
  const bool fits_after = spare_below >= count;
  bool up = move_before;
  if (!(move_before ? fits_before : fits_after)) {
    if (state.capacity_rows < kMaxAccumulatedRows) {
      return GrowAndInsert(state, at, rows, count, move_before);
    }
    if (fits_before || fits_after) {
      up = fits_before;
    } else if (state.spare_above + spare_below >= count) {
      const int spare_above = move_before ? state.spare_above + spare_below : 0;
      std::memmove(BufferRow(state, spare_above), BufferRow(state, state.spare_above),
                   stride * state.acc_height);
      state.spare_above = spare_above;
    } else {
      return GrowAndInsert(state, at, rows, count, move_before);
    }
  }
  if (up) {
    std::memmove(BufferRow(state, state.spare_above - count), BufferRow(state, state.spare_above),
                 stride * rows_before);
    state.spare_above -= count;
  } else {
    std::memmove(BufferRow(state, state.spare_above + at + count),
                 BufferRow(state, state.spare_above + at), stride * rows_after);
  }
  std::memcpy(BufferRow(state, state.spare_above + at), rows, stride * count);
  state.acc_height += count;
  return true;
}

bool FitsState(const StitchState& state, ConstPixelView frame) {
  return state.buffer && frame.pixels != nullptr && frame.width == state.width &&
         frame.height == state.height;
}

}  // namespace

void FreeRows::operator()(uint8_t* rows) const { std::free(rows); }

bool InitStitchState(StitchState& state, ConstPixelView first_frame) {
  state = StitchState{};
  const int width = first_frame.width;
  const int height = first_frame.height;
  if (first_frame.pixels == nullptr || width < kMinFrameSide || height < kMinFrameSide) return false;
  const size_t frame_bytes = first_frame.Stride() * static_cast<size_t>(height);
  const int capacity = std::min(4 * height, std::max(kMaxAccumulatedRows, height));
  std::unique_ptr<uint8_t, FreeRows> buffer(
      static_cast<uint8_t*>(std::malloc(first_frame.Stride() * static_cast<size_t>(capacity))));
  if (!buffer) return false;
  try {
    state.reference.assign(first_frame.pixels, first_frame.pixels + frame_bytes);
    state.static_counts.assign(height, 0);
    HashEveryRow(first_frame, state.reference_hashes);
    state.moving_counts.assign(height, 0);
  } catch (const std::bad_alloc&) {
    state = StitchState{};
    return false;
  }
  state.width = width;
  state.height = height;
  state.buffer = std::move(buffer);
  state.capacity_rows = capacity;
  state.spare_above = (capacity - height) / 2;
  state.acc_height = height;
  std::memcpy(BufferRow(state, state.spare_above), first_frame.pixels, frame_bytes);
  return true;
}

ConstPixelView AccumulatedImage(const StitchState& state) {
  if (!state.buffer) return ConstPixelView{};
  return ConstPixelView(state.buffer.get() + Stride(state) * static_cast<size_t>(state.spare_above),
                        state.width, state.acc_height);
}

namespace {

// The hashes of the middle third of a grab's rows, where no bar reaches: rows the page itself
// shows (its blank lines and margins). Sorted for lookup; reused from grab to grab.
const std::vector<uint64_t>& PageRows(const uint64_t* row_hashes, int height) {
  static std::vector<uint64_t> rows;
  const int third = height / 3;
  rows.assign(row_hashes + third, row_hashes + height - third);
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Hashes of both grabs' rows: the matcher's when it has them for these grabs, else made here.
struct GrabRowHashes {
  const uint64_t* frame = nullptr;
  const uint64_t* previous = nullptr;
};

GrabRowHashes HashesFor(ConstPixelView frame, ConstPixelView previous, const FrameFingerprints* matched) {
  const size_t height = static_cast<size_t>(frame.height);
  if (matched != nullptr && matched->width == frame.width && matched->row_hashes.size() == height &&
      matched->previous_row_hashes.size() == height) {
    return {matched->row_hashes.data(), matched->previous_row_hashes.data()};
  }
  static std::vector<uint64_t> frame_rows, previous_rows;
  HashEveryRow(frame, frame_rows);
  HashEveryRow(previous, previous_rows);
  return {frame_rows.data(), previous_rows.data()};
}

void MeasureChromeRows(StitchState& state, ConstPixelView frame, const ConstPixelView* previous, int shift,
                       const FrameFingerprints* matched) {
  if (!FitsState(state, frame)) return;
  if (previous != nullptr && (previous->width != frame.width || previous->height != frame.height)) previous = nullptr;
  const int height = state.height;
  const int third = height / 3;
  const int compared_width = ComparedWidth(state.width);
  const int tolerance = state.width <= 200 ? 6 : compared_width / 25;
  const ConstPixelView reference(state.reference.data(), state.width, height);
  // Equal hashes stand for equal rows, which pass every tolerance; only rows that differ
  // somewhere are compared pixel by pixel.
  GrabRowHashes hashes;
  const std::vector<uint64_t>* page_rows = nullptr;
  if (previous != nullptr) {
    hashes = HashesFor(frame, *previous, matched);
    page_rows = &PageRows(hashes.frame, height);
  }
  auto measure = [&](int row) {
    const bool equal_to_reference = hashes.frame != nullptr && hashes.frame[row] == state.reference_hashes[row];
    const bool like_reference =
        equal_to_reference || RowIsStatic(frame.Row(row), reference.Row(row), compared_width, tolerance);
    if (previous == nullptr) {
      ++(like_reference ? state.static_counts : state.moving_counts)[row];
      return;
    }
    const uint64_t* now = hashes.frame;
    const uint64_t* before = hashes.previous;
    // The row the page would show here had it moved; when that row stood still itself, it
    // belongs to a bar and the row here came from behind it, new.
    const int source = row + shift;
    const bool source_seen = source >= 0 && source < height;
    const bool moved_in = source_seen && now[source] != before[source];
    // A full-width pixel comparison: worked out only where it decides.
    const auto moved_with_page = [&] {
      return source_seen && (now[row] == before[source] ||
                             RowIsStatic(frame.Row(row), previous->Row(source), compared_width, tolerance));
    };
    // Where this row's content went had it moved; inside a measured bar it went behind the
    // bar, which tells nothing.
    const int destination = row - shift;
    const bool destination_seen = destination >= 0 && destination < height;
    const bool moved_on = destination_seen && now[destination] == before[row];
    const bool behind_bar = destination < state.header || destination >= height - state.footer;
    if (!like_reference) {
      // Changed. A page row: what it showed moved on, or it shows what the row it came from
      // showed, whether that row changed or not (exactly: a shadow's rows differ from their
      // neighbours by less than the pixel tolerance). A row that shows neither while the row
      // it came from can be seen (a carousel, a clock, a shadow over the page) stays where it
      // is while the page moves: no page row, but part of the fixed band.
      // When the row its content went to lies farther from the grab's edge and outside the
      // bars measured, that row is page whenever this one is, and must show the content: then
      // only that counts. Showing what the row it came from showed is met by any two equal
      // rows of a carousel's new slide as well as by the page.
      const bool shows_source = source_seen && now[row] == before[source];
      const bool destination_inward =
          destination_seen && !behind_bar && (row < third ? destination > row : destination < row);
      const bool fits_page = destination_inward ? moved_on : moved_on || shows_source;
      if (now[row] == before[row] && fits_page) return;  // fits both
      if (fits_page || (!source_seen && !destination_seen)) {
        ++state.moving_counts[row];
      } else {
        ++state.static_counts[row];
      }
      return;
    }
    // Fits a bar and the moving page alike: proves nothing. Exactly: the last rows of a shadow
    // fading out over a blank page differ from the row they would have come from by less than
    // the pixel tolerance, and stand still.
    if (moved_in && now[row] == before[source]) return;
    if (!moved_in && now[row] != before[row]) return;  // new rows that changed prove nothing
    // Whether the row fits the moving page too: it shows what moved in from below (or above)
    // and what it showed moved on. Then it fits a bar and the page alike (rows of one colour
    // taller than the step) and proves nothing; otherwise it stays put (a bar, or the blank
    // strip below a text view's last whole line). The row it came from tells only when that
    // row is seen to have moved with the page itself (not a bar's row, not a carousel's; one
    // whose own source lies outside the grab may be a shadow's under a header not measured
    // yet). Where neither side
    // can be seen, a row that looks like the page's own rows (a blank line) proves nothing.
    const int source_source = source + shift;
    const bool source_moved = moved_in && source_source >= 0 && source_source < height &&
                              now[source] == before[source_source];
    // A destination that stood still without taking this row's content is a bar's row,
    // measured yet or not: the content went behind it, which tells nothing either.
    const bool destination_tells =
        destination_seen && !behind_bar && (moved_on || now[destination] != before[destination]);
    if (source_moved || destination_tells) {
      const bool fits_moving = (!source_moved || moved_with_page()) && (!destination_tells || moved_on);
      if (fits_moving) return;
    } else if (std::binary_search(page_rows->begin(), page_rows->end(), now[row])) {
      return;
    }
    ++state.static_counts[row];
  };
  for (int row = 0; row < third; ++row) measure(row);
  for (int row = height - third; row < height; ++row) measure(row);

  // A row is part of a bar while it was found unchanged in at least half the measurements
  // that decided anything about it. Walks inward from an edge; a few changed rows inside a
  // bar (a clock, a caret) do not end it, the fourth changed row in a row does.
  // Rows nothing has decided yet that show what the band's last row shows (a bar's fill
  // taller than every step so far) go with the band.
  auto walk = [&](auto row_at) {
    int band = 0, misses = 0;
    for (int i = 0; i < third; ++i) {
      const int row = row_at(i);
      const int still = state.static_counts[row], moving = state.moving_counts[row];
      if (still > 0 && still >= moving) {
        band = i + 1;
        misses = 0;
      } else if (moving > 0 && ++misses == kMissesEndingWalk) {
        break;
      } else if (still == 0 && moving == 0 && band == i && i > 0 && hashes.frame != nullptr &&
                 hashes.frame[row] == hashes.frame[row_at(i - 1)]) {
        band = i + 1;
      }
    }
    return band;
  };
  const int header = walk([](int i) { return i; });
  const int footer = walk([height](int i) { return height - 1 - i; });
  ++state.measurements;

  if (std::max(header, footer) < height / 2 && header + footer < (3 * height) / 4 &&
      (header != state.header || footer != state.footer)) {
    state.header = header;
    state.footer = footer;
    LogLine(L"CaptureWindow chrome hd=%d ft=%d (H=%d, samples=%d)", header, footer, height,
            state.measurements);
  }
}

}  // namespace

void MeasureChrome(StitchState& state, ConstPixelView frame) {
  MeasureChromeRows(state, frame, nullptr, 0, nullptr);
}

void MeasureChrome(StitchState& state, ConstPixelView frame, ConstPixelView previous, int shift,
                   const FrameFingerprints* matched) {
  MeasureChromeRows(state, frame, &previous, shift, matched);
}

int RefreshFrame(StitchState& state, ConstPixelView frame) {
  if (!FitsState(state, frame)) return -1;
  const size_t stride = Stride(state);
  const size_t compared = static_cast<size_t>(ComparedWidth(state.width)) * 4;
  // Image row r shows page position top + r; the grab's row y shows pos + y.
  const int offset = state.top - state.pos;
  const int first = std::max(state.header, state.header + offset);
  const int end = std::min(state.height - state.footer, state.acc_height - state.footer + offset);
  // Only image rows unlike the row above them count: blank stretches (and rows a late
  // painter had not painted yet) agree with any view.
  int agreeing = 0, telling = 0;
  for (int y = first + 1; y < end; ++y) {
    const uint8_t* row = BufferRow(state, state.spare_above + y - offset);
    if (std::memcmp(row, row - stride, compared) == 0) continue;
    ++telling;
    agreeing += std::memcmp(frame.Row(y), row, compared) == 0;
  }
  if (telling < kBlockRows || 2 * agreeing < telling) return -1;
  int replaced = 0;
  for (int y = first; y < end; ++y) {
    uint8_t* row = BufferRow(state, state.spare_above + y - offset);
    if (std::memcmp(frame.Row(y), row, stride) == 0) continue;
    std::memcpy(row, frame.Row(y), stride);
    ++replaced;
  }
  return replaced;
}

namespace {

// Rows inserted at accumulated row `at` move the seams at or below it.
void MoveSeams(StitchState& state, int at, int rows) {
  for (int& seam : state.seams) {
    if (seam >= at) seam += rows;
  }
}

void AddSeam(StitchState& state, int row) {
  state.seams.push_back(row);
  std::sort(state.seams.begin(), state.seams.end());
}

}  // namespace

StitchOutcome StitchJump(StitchState& state, ConstPixelView frame, bool upward) {
  if (!FitsState(state, frame)) return {};
  const int rows = state.height - state.header - state.footer;
  if (rows <= 0) return {};
  if (state.acc_height + rows > kMaxAccumulatedRows) {
    return {0, upward ? StitchStop::HeightCapUp : StitchStop::HeightCapDown};
  }
  const int at = upward ? state.header : state.acc_height - state.footer;
  if (!InsertRows(state, at, frame.Row(state.header), rows)) return {0, StitchStop::OutOfMemory};
  MoveSeams(state, at, rows);
  AddSeam(state, upward ? at + rows : at);
  // The grab's rows now are those image rows; the page positions before the gap no longer
  // meet the new ones, so the image is anchored afresh on this grab.
  if (upward) {
    state.pos = state.top;
  } else {
    state.pos = state.top + state.acc_height - state.height;
  }
  return {rows, StitchStop::None};
}

StitchOutcome StitchFrame(StitchState& state, ConstPixelView frame, int shift) {
  if (!FitsState(state, frame)) return {};
  const int height = state.height;
  const int pos = state.pos + shift;
  if (shift > 0) {
    const int fresh = pos + height - (state.top + state.acc_height);
    if (fresh <= 0) {
      state.pos = pos;
      return {};
    }
    const int start = std::max(height - state.footer - fresh, state.header);
    const int rows = height - state.footer - start;
    if (rows <= 0) {
      state.pos = pos;
      state.top = pos + height - state.acc_height;
      return {};
    }
    if (state.acc_height + rows > kMaxAccumulatedRows) return {0, StitchStop::HeightCapDown};
    const int at = state.acc_height - state.footer;
    if (!InsertRows(state, at, frame.Row(start), rows)) {
      return {0, StitchStop::OutOfMemory};
    }
    MoveSeams(state, at, rows);
    state.pos = pos;
    // The view jumped past what one band covers: the image goes on from here with a seam
    // rather than pretending the skipped rows were seen.
    if (rows < fresh) {
      state.top = pos + height - state.acc_height;
      AddSeam(state, at);
    }
    return {rows, StitchStop::None};
  }
  if (shift < 0) {
    const int above = state.top - pos;
    if (above <= 0) {
      state.pos = pos;
      return {};
    }
    const int end = std::min(above + state.header, height - state.footer);
    const int rows = end - state.header;
    if (rows <= 0) {
      state.pos = pos;
      state.top = pos;
      return {};
    }
    if (state.acc_height + rows > kMaxAccumulatedRows) return {0, StitchStop::HeightCapUp};
    if (!InsertRows(state, state.header, frame.Row(state.header), rows)) {
      return {0, StitchStop::OutOfMemory};
    }
    MoveSeams(state, state.header, rows);
    state.pos = pos;
    if (rows < above) AddSeam(state, state.header + rows);
    state.top = rows < above ? pos : state.top - rows;
    return {rows, StitchStop::None};
  }
  return {};
}
