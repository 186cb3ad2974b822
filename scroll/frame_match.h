#pragma once
// How far the content of a scroll frame moved against the previous grab, found by looking up
// nine sample blocks of the new grab among all blocks of the previous one.
#include <cstdint>
#include <vector>

#include "app/shared_types.h"

constexpr int kMaxSampleRows = 9;

struct MatchResult {
  int shift = 0;    // rows the content moved up (negative: down); 0 when none can be trusted
  int support = 0;  // votes within 2 rows of the chosen vote, itself included
  int votes[kMaxSampleRows] = {};
  int vote_count = 0;
  int ambiguous = 0;  // sample blocks found more than once in the previous grab
  int absent = 0;     // sample blocks not found at all
};

struct BlockEntry {
  uint64_t fingerprint = 0;
  int row = 0;
};

// The fingerprints of every block of one frame (start rows 0 .. height - 8), by row and in
// fingerprint order for lookup; after a carried match also a hash of every row of this frame
// and of the one before, which tell which rows moved or stood still without reading either
// frame again.
struct FrameFingerprints {
  int width = 0;
  int height = 0;
  std::vector<uint64_t> by_row;
  std::vector<BlockEntry> sorted;
  std::vector<uint64_t> row_hashes;           // empty until a carried match fills it
  std::vector<uint64_t> previous_row_hashes;  // the previous grab's, after a carried match
};

// A hash of every compared byte of each row (see ComparedWidth): rows that hash alike are
// taken for equal, with a chance of about 2^-64 of being wrong.
void HashEveryRow(ConstPixelView frame, std::vector<uint64_t>& out);

// The sample rows floor(height * k / 10), k = 1 .. 9, that keep a whole block and 8 rows of
// margin inside the frame; returns how many were written to rows.
int SampleRows(int height, int rows[kMaxSampleRows]);

void FingerprintFrame(ConstPixelView frame, FrameFingerprints& out);

// What the capture has seen of the page's motion, for telling apart shifts that explain a
// grab equally well (a list of identical rows shows the same picture a row's height apart):
// the last accepted shift, and how many differing grabs have come since the grab matched
// against (more than one once grabs were left unplaced); and the fixed bands, behind which
// rows come into view.
struct ScrollMotion {
  int last_shift = 0;  // 0: nothing accepted yet, the motion says nothing
  int grabs_since = 1;
  int header = 0, footer = 0;  // the fixed bands measured so far
};

// Matches the current grab against the previous grab's fingerprints and writes the
// "MatchShift ..." line to the run log. Frames of another size than the fingerprinted one
// give shift 0 without a line.
MatchResult MatchShiftAgainst(const FrameFingerprints& previous, ConstPixelView current);

// Both frames of the same size; fingerprints every block of the previous grab.
MatchResult MatchShift(ConstPixelView previous, ConstPixelView current);

// The same result, for a caller that keeps `carried` from one grab to the next: on entry it
// holds the previous grab's fingerprints (or is empty, or of another size, and is then
// computed); on return it holds the current grab's. Blocks whose rows merely moved (or stood
// still) keep the fingerprint they had, so only the rows that came into view are hashed.
MatchResult MatchShift(ConstPixelView previous, ConstPixelView current, FrameFingerprints& carried);

// The same match, leaving `carried` with the previous grab's fingerprints, so that a grab
// that could not be placed can be dropped and the next one matched against the same grab.
// `motion` settles ties between equally good shifts. AdvanceFingerprints then moves
// `carried` on to the current grab once it is taken (moved by `shift`, 0 for a grab that
// shows the same view); it must follow the match of these two grabs directly.
MatchResult MatchShiftHolding(ConstPixelView previous, ConstPixelView current, FrameFingerprints& carried,
                              const ScrollMotion& motion);
void AdvanceFingerprints(ConstPixelView current, int shift, FrameFingerprints& carried);
