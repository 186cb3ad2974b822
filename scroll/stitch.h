#pragma once
// Grows one tall image from successive grabs of a scrolled region: learns the fixed header
// and footer bands, and inserts the rows that came into view below or above, so the result
// keeps the header at the top and the footer at the bottom.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/shared_types.h"
#include "scroll/frame_match.h"

constexpr int kMaxAccumulatedRows = 30000;

struct FreeRows {
  void operator()(uint8_t* rows) const;
};

// One per capture, made from its first grab.
struct StitchState {
  int width = 0;   // of every grab
  int height = 0;  // of every grab
  // The accumulated image lives inside a larger buffer with spare rows above and below, so
  // a band inserted near either end moves only the few rows between it and that end.
  // Grown with realloc, which moves a large block's pages rather than copying them where the
  // system can, so growing never holds the old and the new image at once.
  std::unique_ptr<uint8_t, FreeRows> buffer;
  int capacity_rows = 0;
  int spare_above = 0;  // buffer rows before the accumulated image's first row
  int acc_height = 0;   // accH
  int pos = 0;          // scroll position of the current grab; positive = page scrolled down
  int top = 0;          // page position of the accumulated image's first row
  int header = 0;       // fixed rows at the top of every grab, as currently assumed
  int footer = 0;       // fixed rows at the bottom of every grab
  std::vector<uint8_t> reference;  // the first grab; header and footer are measured on it
  std::vector<uint64_t> reference_hashes;  // one per row of the first grab
  std::vector<int> static_counts;  // per row: measurements that found it equal to the reference
  std::vector<int> moving_counts;  // per row: measurements that found it changed
  int measurements = 0;
  // Rows of the accumulated image where page rows are missing above them: the view moved
  // farther than any grab showed (a jump), so the image goes on with a seam there.
  std::vector<int> seams;
};

// False (and the state left empty) when the grab is smaller than 40 x 40 or memory is short.
bool InitStitchState(StitchState& state, ConstPixelView first_frame);

// The accumulated image: width x acc_height, contiguous, valid until the next StitchFrame.
ConstPixelView AccumulatedImage(const StitchState& state);

// For a grab whose content moved: counts which top and bottom rows still equal the first
// grab, and adopts a new header and footer ("CaptureWindow chrome ..." in the run log).
void MeasureChrome(StitchState& state, ConstPixelView frame);

// The same, told the previous grab and how far the content moved since: a row that equals
// the first grab but equally equals the row it shows had it moved with the page proves
// nothing either way and is left undecided, so blank lines of a page that scrolled a little
// are not taken for a bar. Undecided rows neither end a bar nor start one. `matched`, the
// fingerprints of the carried match of these two grabs, lends its row hashes, so neither grab
// is hashed again.
void MeasureChrome(StitchState& state, ConstPixelView frame, ConstPixelView previous, int shift,
                   const FrameFingerprints* matched = nullptr);

enum class StitchStop {
  None,
  HeightCapDown,  // the band below would take the image past 30000 rows
  HeightCapUp,    // the band above would
  OutOfMemory,    // the image could not grow; it stays as it was
};

struct StitchOutcome {
  int rows_added = 0;
  StitchStop stop = StitchStop::None;
};

// For a grab that differs from the previous one without moving: where the view's rows are
// already in the image and most of them agree, the rows that changed are taken from this
// grab. A program that scrolls first and paints the uncovered rows a moment later is caught
// half painted by some grab; the band taken from that grab is mended here. Returns the rows
// replaced, or -1 when the grab is no repaint of the same view (most rows disagree, or too
// few of its rows are in the image to tell).
int RefreshFrame(StitchState& state, ConstPixelView frame);

// The view moved farther than any grab showed (a jump past the region): `frame`, the first
// grab seen after the gap, goes on below the image (or above it, when the page was scrolled
// up) whole between the bars, with a seam where rows are missing; the grabs after it are
// stitched to it as usual. Returns the rows added.
StitchOutcome StitchJump(StitchState& state, ConstPixelView frame, bool upward);

// Applies the shift of the current grab and inserts what came into view. A stop leaves the
// state as it was; the capture should end with the image built so far.
StitchOutcome StitchFrame(StitchState& state, ConstPixelView frame, int shift);
