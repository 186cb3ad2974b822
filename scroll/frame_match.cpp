#include "scroll/frame_match.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/run_log.h"
#include "scroll/block_fingerprint.h"

namespace {

constexpr int kVoteSlack = 2;
constexpr int kVoteListChars = 160;
constexpr int kVoteListReserve = 16;

bool SameSize(const FrameFingerprints& table, ConstPixelView frame) {
  return table.width == frame.width && table.height == frame.height &&
         table.by_row.size() == static_cast<size_t>(std::max(frame.height - kBlockRows + 1, 0));
}

void SortForLookup(FrameFingerprints& table) {
  table.sorted.resize(table.by_row.size());
  for (size_t row = 0; row < table.by_row.size(); ++row) {
    table.sorted[row] = BlockEntry{table.by_row[row], static_cast<int>(row)};
  }
  std::sort(table.sorted.begin(), table.sorted.end(),
            [](const BlockEntry& a, const BlockEntry& b) { return a.fingerprint < b.fingerprint; });
}

struct Choice {
  int vote = 0;
  int support = 0;
};

// Highest support wins; on equal support a strictly smaller magnitude replaces the choice,
// so of two equally backed votes of the same size the earlier one stays.
Choice ChooseVote(const int* votes, int count) {
  Choice best;
  for (int i = 0; i < count; ++i) {
    int support = 0;
    for (int j = 0; j < count; ++j) support += std::abs(votes[j] - votes[i]) <= kVoteSlack;
    if (i == 0 || support > best.support ||
        (support == best.support && std::abs(votes[i]) < std::abs(best.vote))) {
      best = Choice{votes[i], support};
    }
  }
  return best;
}

// "v1,v2,..." into a fixed buffer, stopping after a vote once little room is left.
void FormatVoteList(const int* votes, int count, wchar_t (&text)[kVoteListChars]) {
  int used = 0;
  text[0] = 0;
  for (int i = 0; i < count; ++i) {
    char piece[16];
    const int n = std::snprintf(piece, sizeof piece, i == 0 ? "%d" : ",%d", votes[i]);
    if (n < 0 || used + n >= kVoteListChars) break;
    for (int k = 0; k < n; ++k) text[used++] = static_cast<wchar_t>(piece[k]);
    text[used] = 0;
    if (kVoteListChars - used <= kVoteListReserve) break;
  }
}

struct Vote {
  MatchResult result;
  int best_vote = 0;  // the chosen vote even when too weak to be trusted
};

Vote CountVotes(const FrameFingerprints& previous, ConstPixelView current) {
  Vote vote;
  MatchResult& r = vote.result;
  if (!SameSize(previous, current) || previous.sorted.size() != previous.by_row.size()) return vote;
  int samples[kMaxSampleRows];
  const int sample_count = SampleRows(current.height, samples);
  uint64_t fingerprints[kMaxSampleRows];
  FingerprintScatteredBlocks(current, samples, sample_count, fingerprints);
  for (int i = 0; i < sample_count; ++i) {
    const auto range = std::equal_range(
        previous.sorted.begin(), previous.sorted.end(), BlockEntry{fingerprints[i], 0},
        [](const BlockEntry& a, const BlockEntry& b) { return a.fingerprint < b.fingerprint; });
    const auto found = range.second - range.first;
    if (found == 1) {
      r.votes[r.vote_count++] = range.first->row - samples[i];
    } else if (found > 1) {
      ++r.ambiguous;
    } else {
      ++r.absent;
    }
  }
  Choice choice;
  if (r.vote_count > 0) choice = ChooseVote(r.votes, r.vote_count);
  vote.best_vote = choice.vote;
  r.support = choice.support;
  return vote;
}

void LogDecision(const MatchResult& r, int chosen_vote) {
  if (r.vote_count == 0 && r.shift == 0) {
    LogLine(L"MatchShift no-anchor: nVote=0 ambig=%d absent=%d", r.ambiguous, r.absent);
    return;
  }
  wchar_t list[kVoteListChars];
  FormatVoteList(r.votes, r.vote_count, list);
  if (r.shift == 0 && r.support < 2) {
    LogLine(L"MatchShift weak: shift=%d count=%d nVote=%d ambig=%d votes=[%ls]", chosen_vote, r.support,
            r.vote_count, r.ambiguous, list);
    return;
  }
  LogLine(L"MatchShift ok: shift=%d count=%d nVote=%d votes=[%ls]", r.shift, r.support, r.vote_count, list);
}

// Row comparisons of the current grab against the previous one, kept between grabs so that
// nothing frame-sized is allocated per grab.
struct RowScratch {
  std::vector<uint64_t> current_hashes;
  std::vector<uint8_t> still;  // current row y equals previous row y
  std::vector<uint8_t> behind_bar;  // previous row y belongs to a fixed band at an edge
  int band_top = 0, band_bottom = 0;  // the rows of those bands at the top and the bottom
  ConstPixelView previous_frame, current_frame;  // the two grabs of the match under way
  std::vector<uint8_t> moved;  // current row y equals previous row y + moved_offset
  std::vector<uint8_t> trial;
  int moved_offset = 0;
  bool moved_valid = false;
  std::vector<BlockEntry> previous_rows, current_rows;
  std::vector<int> row_votes;
  int held_best_vote = 0;  // the sampled choice of the last held match
};

RowScratch& Scratch() {
  static RowScratch scratch;
  return scratch;
}

// The row hashes of both grabs, one per row.
struct RowHashes {
  const uint64_t* previous = nullptr;
  const uint64_t* current = nullptr;
  int height = 0;
};

inline uint64_t Rotate(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

uint64_t Avalanche(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

// A row's identity, of every compared byte: 8-byte words dealt round to four chains. Each
// step and the final mix are one-to-one, so rows that differ in a single word never hash
// alike; other differences collide with a chance of about 2^-64. Every row is
// hashed once per grab, and the previous grab's hashes come with the carried fingerprints,
// so comparing two rows costs one integer comparison.
uint64_t RowHash(const uint8_t* row, size_t bytes) {
  constexpr uint64_t kStep = 0x9E3779B97F4A7C15ull;
  uint64_t h[4] = {kFingerprintSeed, kFingerprintSeed ^ 1, kFingerprintSeed ^ 2, kFingerprintSeed ^ 3};
  size_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    for (int lane = 0; lane < 4; ++lane) {
      uint64_t word;
      std::memcpy(&word, row + i + 8 * lane, 8);
      h[lane] = Rotate((h[lane] ^ word) * kStep, 29);
    }
  }
  for (int lane = 0; i < bytes; ++lane) {
    uint64_t word = 0;
    const size_t n = std::min<size_t>(8, bytes - i);
    std::memcpy(&word, row + i, n);
    h[lane] = Rotate((h[lane] ^ word ^ (n << 56)) * kStep, 29);
    i += n;
  }
  return Avalanche(h[0] ^ Avalanche(h[1] ^ Avalanche(h[2] ^ Avalanche(h[3] ^ bytes))));
}

void SortRows(const uint64_t* hashes, int height, std::vector<BlockEntry>& out) {
  out.resize(height);
  for (int y = 0; y < height; ++y) out[y] = BlockEntry{hashes[y], y};
  std::sort(out.begin(), out.end(), [](const BlockEntry& a, const BlockEntry& b) {
    return a.fingerprint < b.fingerprint || (a.fingerprint == b.fingerprint && a.row < b.row);
  });
}

bool UniqueAt(const std::vector<BlockEntry>& sorted, size_t i) {
  return (i == 0 || sorted[i - 1].fingerprint != sorted[i].fingerprint) &&
         (i + 1 == sorted.size() || sorted[i + 1].fingerprint != sorted[i].fingerprint);
}

// Shifts proposed by rows that occur exactly once in both grabs, the most proposed first.
int RowHashCandidates(const RowHashes& rows, int* out, int max_out) {
  RowScratch& scratch = Scratch();
  SortRows(rows.previous, rows.height, scratch.previous_rows);
  SortRows(rows.current, rows.height, scratch.current_rows);
  const std::vector<BlockEntry>& p = scratch.previous_rows;
  const std::vector<BlockEntry>& c = scratch.current_rows;
  std::vector<int>& votes = scratch.row_votes;
  votes.clear();
  for (size_t i = 0, j = 0; i < c.size(); ++i) {
    if (!UniqueAt(c, i)) continue;
    while (j < p.size() && p[j].fingerprint < c[i].fingerprint) ++j;
    if (j < p.size() && p[j].fingerprint == c[i].fingerprint && UniqueAt(p, j) && p[j].row != c[i].row) {
      votes.push_back(p[j].row - c[i].row);
    }
  }
  std::sort(votes.begin(), votes.end());
  int count = 0;
  int counts[kMaxSampleRows] = {};
  for (size_t i = 0; i < votes.size();) {
    size_t end = i;
    while (end < votes.size() && votes[end] == votes[i]) ++end;
    const int n = static_cast<int>(end - i);
    // Keep the max_out most proposed shifts, in order of how many rows proposed them.
    int at = count < max_out ? count++ : max_out;
    while (at > 0 && counts[at - 1] < n) {
      if (at < max_out) out[at] = out[at - 1], counts[at] = counts[at - 1];
      --at;
    }
    if (at < max_out) out[at] = votes[i], counts[at] = n;
    i = end;
  }
  return count;
}

// How well a shift explains the current grab: rows of the overlap that equal the previous
// grab's rows `shift` lower are evidence (unless they also stood still, which proves
// nothing), rows that neither moved by the shift nor stood still are unexplained.
// `moved` receives the row comparison of every row of the overlap.
struct Explanation {
  int shift = 0;
  int unexplained = 0;
  int evidence = 0;
  int changing = 0;  // rows of a band's changing part (see Shade)
};

// A fixed band may cast a shadow (or a fade) on the page scrolling under it: the page's rows
// just inside the band show darkened wherever the page stands, so on one grab or the other
// they neither moved with the page nor stood still. A row is taken for such a shade only when
// its pixels are the other grab's row scaled by one factor (a shadow keeps the page's
// content, only darker), and only as many as run unbroken from the band's inner edge and end
// within kMaxShadeRows; those rows count neither for nor against the shift.
constexpr int kMaxShadeRows = 32;

// Whether row `dark` is row `light` with every channel scaled by one factor below one, the
// factor read off the first channel bright enough to tell it.
bool ShadowOf(const uint8_t* dark, const uint8_t* light, int width) {
  int keep = -1;  // the factor, in 1/256
  for (int i = 0; i < 4 * width; ++i) {
    if (i % 4 == 3) continue;
    if (keep < 0) {
      if (light[i] < 32) {
        if (dark[i] > light[i]) return false;
        continue;
      }
      if (dark[i] >= light[i]) return false;
      keep = (dark[i] * 256 + light[i] / 2) / light[i];
    }
    if (std::abs(dark[i] * 256 - light[i] * keep) > 384 + light[i] * 8) return false;
  }
  return keep >= 0;
}

// Rows of the shade on one grab (`on_current`, else the previous) from `edge` inward by `step`.
int ShadeRun(const RowHashes& rows, int shift, int edge, int step, bool on_current) {
  const RowScratch& scratch = Scratch();
  const int width = ComparedWidth(scratch.current_frame.width);
  for (int k = 0; k < kMaxShadeRows; ++k) {
    const int row = edge + step * k;
    const int y = on_current ? row : row - shift;
    if (y < 0 || y >= rows.height || y + shift < 0 || y + shift >= rows.height) return k;
    if (scratch.still[y]) continue;  // explained either way; the shade may go on past it
    if (scratch.behind_bar[y + shift] || rows.current[y] == rows.previous[y + shift]) return k;
    const uint8_t* here = scratch.current_frame.Row(y);
    const uint8_t* there = scratch.previous_frame.Row(y + shift);
    if (!(on_current ? ShadowOf(here, there, width) : ShadowOf(there, here, width))) return k;
  }
  return 0;  // unexplained deeper than any shadow: no shade
}

// Rows of a changing part of a band (a carousel, a clock under a bar) on one grab, from
// `edge` inward: unexplained rows that run unbroken from the band to rows the shift explains,
// within the third of the grab where bands lie. Before the header is measured such a part
// changes on every grab and would outnumber what a fast step leaves of the overlap; its rows
// count against no limit, but ask for a row of evidence each.
int ChangingRun(const RowHashes& rows, int shift, int edge, int step, bool on_current) {
  const RowScratch& scratch = Scratch();
  const int most = rows.height / 3 - (step > 0 ? edge : rows.height - 1 - edge);
  for (int k = 0; k < most; ++k) {
    const int row = edge + step * k;
    const int y = on_current ? row : row - shift;
    if (y < 0 || y >= rows.height || y + shift < 0 || y + shift >= rows.height) return 0;
    if (scratch.still[y]) continue;
    if (scratch.behind_bar[y + shift]) return 0;
    if (rows.current[y] == rows.previous[y + shift]) return k;
  }
  return 0;  // nothing the shift explains within reach: no band's part
}

// Whether current row y (against previous row y + shift) lies in a band's shade, or in a
// band's changing part. Each of the runs (under the top band and over the bottom one, on
// either grab) is worked out only when an unexplained row near it asks.
class Shade {
 public:
  Shade(const RowHashes& rows, int shift) : rows_(rows), shift_(shift) {
    const RowScratch& scratch = Scratch();
    top_ = scratch.band_top;
    bottom_ = rows.height - scratch.band_bottom;
    usable_ = scratch.current_frame.pixels != nullptr && scratch.previous_frame.pixels != nullptr;
  }
  bool Covers(int y) {
    if (!usable_) return false;
    const int source = y + shift_;
    return (top_ > 0 && Under(y, true)) || (top_ > 0 && Under(source, false)) ||
           (bottom_ < rows_.height && Over(y, true)) || (bottom_ < rows_.height && Over(source, false));
  }
  bool Changing(int y) {
    const int source = y + shift_;
    return InChanging(y, true, 0) || InChanging(source, false, 1) || InChanging(y, true, 2) ||
           InChanging(source, false, 3);
  }

 private:
  // Row `row` of one grab lies in the shade under the top band, or over the bottom band.
  bool Under(int row, bool on_current) {
    if (row < top_ || row >= top_ + kMaxShadeRows) return false;
    int& run = runs_[on_current ? 0 : 1];
    if (run < 0) run = ShadeRun(rows_, shift_, top_, 1, on_current);
    return row < top_ + run;
  }
  bool Over(int row, bool on_current) {
    if (row >= bottom_ || row < bottom_ - kMaxShadeRows) return false;
    int& run = runs_[on_current ? 2 : 3];
    if (run < 0) run = ShadeRun(rows_, shift_, bottom_ - 1, -1, on_current);
    return row >= bottom_ - run;
  }

  // A band of one colour may be no bar at all but the blank margin of a mostly blank page.
  bool ShowsSomething(bool top) {
    int& shows = shows_[top ? 0 : 1];
    if (shows < 0) {
      const int first = top ? 0 : bottom_, end = top ? top_ : rows_.height;
      shows = 0;
      for (int y = first + 1; y < end && shows == 0; ++y) shows = rows_.current[y] != rows_.current[y - 1];
    }
    return shows == 1;
  }
  bool InChanging(int row, bool on_current, int which) {
    const bool under = which < 2;
    if (under ? row < top_ || row >= rows_.height / 3 : row >= bottom_ || row < rows_.height - rows_.height / 3) {
      return false;
    }
    if (!ShowsSomething(under)) return false;
    int& run = changing_[which];
    if (run < 0) run = ChangingRun(rows_, shift_, under ? top_ : bottom_ - 1, under ? 1 : -1, on_current);
    return under ? row < top_ + run : row >= bottom_ - run;
  }

  const RowHashes& rows_;
  int shift_;
  int top_ = 0, bottom_ = 0;
  bool usable_ = false;
  int runs_[4] = {-1, -1, -1, -1};
  int changing_[4] = {-1, -1, -1, -1};
  int shows_[2] = {-1, -1};
};

bool Explain(const RowHashes& rows, int shift, int limit, Explanation& out, std::vector<uint8_t>& moved) {
  const int height = rows.height;
  const std::vector<uint8_t>& still = Scratch().still;
  const std::vector<uint8_t>& behind_bar = Scratch().behind_bar;
  Shade shade(rows, shift);
  out = Explanation{shift, 0, 0};
  moved.assign(height, 0);
  const int first = std::max(0, -shift), end = std::min(height, height - shift);
  for (int y = first; y < end; ++y) {
    moved[y] = rows.current[y] == rows.previous[y + shift];
    // A row that stood still is explained either way; a row of a fixed band is no page row
    // (a carousel in it changes without moving), and a row whose source lies in one came
    // into view from behind it.
    if (still[y] || behind_bar[y] || behind_bar[y + shift]) continue;
    if (moved[y]) {
      // A row like the one above it (a blank stretch) fits many shifts alike: no evidence.
      out.evidence += y + shift == 0 || rows.previous[y + shift] != rows.previous[y + shift - 1];
    } else if (shade.Covers(y)) {
    } else if (shade.Changing(y)) {
      ++out.changing;
    } else if (++out.unexplained > limit) {
      return false;
    }
  }
  return true;
}

// The same count without recording the rows, for trying every shift cheaply: true when the
// shift passes with evidence enough to stand on it alone, at least `least` rows. A band's
// changing part is looked for only on the shifts the samples and rows propose: walking it on
// every shift of a grab that shares no rows with the one before cost more than the search.
bool QuickExplain(const RowHashes& rows, int shift, int limit, int least) {
  const int height = rows.height;
  const std::vector<uint8_t>& still = Scratch().still;
  const std::vector<uint8_t>& behind_bar = Scratch().behind_bar;
  Shade shade(rows, shift);
  const int first = std::max(0, -shift), end = std::min(height, height - shift);
  int unexplained = 0, evidence = 0;
  for (int y = first; y < end; ++y) {
    if (still[y] || behind_bar[y] || behind_bar[y + shift]) continue;
    if (rows.current[y] == rows.previous[y + shift]) {
      evidence += y + shift == 0 || rows.previous[y + shift] != rows.previous[y + shift - 1];
    } else if (!shade.Covers(y) && ++unexplained > limit) {
      return false;
    }
  }
  return evidence >= std::max(least, 2 + 2 * unexplained);
}

// Better: fewer unexplained rows, then more evidence.
bool Better(const Explanation& a, const Explanation& b) {
  return a.unexplained < b.unexplained || (a.unexplained == b.unexplained && a.evidence > b.evidence);
}

constexpr int kMinOverlapRows = 2 * kBlockRows;  // a shift leaving less overlap is never searched for
constexpr int kMaxCandidates = 160;

// Of shifts that explain a grab equally well (a repeating page), the one nearest to where the
// motion so far leads; none when the motion says nothing or two are as near.
bool NearestToMotion(const Explanation* tied, int count, const ScrollMotion& motion, int& shift) {
  if (motion.last_shift == 0) return false;
  const int predicted = motion.last_shift * std::max(motion.grabs_since, 1);
  int best = -1, best_distance = 0;
  bool unique = false;
  for (int i = 0; i < count; ++i) {
    const int distance = std::abs(tied[i].shift - predicted);
    if (best < 0 || distance < best_distance) {
      best = i, best_distance = distance, unique = true;
    } else if (distance == best_distance) {
      unique = false;
    }
  }
  if (!unique) return false;
  shift = tied[best].shift;
  return true;
}

// Whether the previous grab repeats itself `offset` rows on over the rows that `shift` lays
// the current grab on: then two shifts that far apart are the same picture, and no amount
// of overlap makes one likelier than the other.
bool RepeatsItself(const RowHashes& rows, int shift, int offset) {
  const int height = rows.height;
  const int first = std::max({0, shift, -offset}), end = std::min({height, height + shift, height - offset});
  // Only rows unlike the row above them count: blank stretches repeat on any page.
  auto telling = [&](int r) { return r == 0 || rows.previous[r] != rows.previous[r - 1]; };
  int differing = 0, compared = 0;
  for (int r = first; r < end; ++r) {
    if (!telling(r) && !telling(r + offset)) continue;
    ++compared;
    differing += rows.previous[r] != rows.previous[r + offset];
  }
  return compared >= kMinOverlapRows && differing <= 2 + compared / 16;
}

// The shift whose row-by-row check the current grab passes, or none. Sample votes are tried
// first; when they do not give a clean answer (a flick leaves too few samples in the overlap,
// a fixed bar or a flat area outvotes the content), every row that occurs once in both grabs
// proposes a shift too, and when even that fails (a page whose every block and row occurs
// more than once: dim code, a list of identical items) every shift is tried. Several shifts
// that explain the grab equally well are told apart by the motion so far, or give none.
bool VerifiedShift(const RowHashes& rows, const MatchResult& votes, int sampled_choice, const ScrollMotion& motion,
                   int& shift) {
  RowScratch& scratch = Scratch();
  const int height = rows.height;
  int tried[kMaxCandidates];
  int tried_count = 0;
  Explanation passed[kMaxCandidates];
  int passed_count = 0;
  Explanation best;
  bool have_best = false;
  auto consider = [&](int candidate) {
    if (candidate == 0 || std::abs(candidate) >= height - 1 || tried_count == kMaxCandidates) return;
    for (int i = 0; i < tried_count; ++i) {
      if (tried[i] == candidate) return;
    }
    tried[tried_count++] = candidate;
    const int overlap = height - std::abs(candidate);
    const int limit = std::min(2 + overlap / 16, have_best ? best.unexplained : overlap);
    Explanation e;
    if (!Explain(rows, candidate, limit, e, scratch.trial)) return;
    passed[passed_count++] = e;
    if (!have_best || Better(e, best)) {
      best = e;
      have_best = true;
      scratch.moved.swap(scratch.trial);
      scratch.moved_offset = candidate;
      scratch.moved_valid = true;
    }
  };
  auto clean = [&] { return have_best && best.unexplained == 0 && best.evidence >= kBlockRows; };
  if (votes.vote_count > 0) consider(sampled_choice);
  for (int i = 0; i < votes.vote_count; ++i) consider(votes.votes[i]);
  if (!clean()) {
    int proposed[kMaxSampleRows];
    const int n = RowHashCandidates(rows, proposed, 4);
    for (int i = 0; i < n; ++i) consider(proposed[i]);
  }
  if (!clean()) {
    for (int candidate = -(height - kMinOverlapRows); candidate <= height - kMinOverlapRows; ++candidate) {
      if (candidate == 0) continue;
      const int overlap = height - std::abs(candidate);
      const int limit = std::min(2 + overlap / 16, have_best ? best.unexplained : overlap);
      // Nothing but the row check backs a shift found this way: it needs a block's worth.
      if (QuickExplain(rows, candidate, limit, kBlockRows)) consider(candidate);
    }
  }
  if (!have_best && motion.last_shift != 0) {
    // A view that shows only a few telling rows (the edge of a line in a mostly blank view)
    // is still placed where one shift alone explains every row of it, the way the page was
    // moving (a few rows fit by chance somewhere in a view the page jumped away from).
    int found = 0, only = 0;
    const int first = motion.last_shift > 0 ? 1 : -(height - kMinOverlapRows);
    const int last = motion.last_shift > 0 ? height - kMinOverlapRows : -1;
    for (int candidate = first; candidate <= last && found < 2; ++candidate) {
      if (QuickExplain(rows, candidate, 0, 2) && ++found == 1) only = candidate;
    }
    if (found == 1) consider(only);
  }
  // Each unexplained row asks for two more rows of evidence, beyond the two any shift needs.
  if (!have_best || best.evidence < 2 + 2 * best.unexplained + best.changing) return false;
  // Equally good: as few unexplained rows as the best, and as much evidence, or (without
  // unexplained rows) enough evidence of their own where the page repeats itself.
  Explanation tied[kMaxCandidates];
  int tied_count = 0;
  const int enough = std::max(kBlockRows, 2 * best.unexplained);
  for (int i = 0; i < passed_count; ++i) {
    const Explanation& e = passed[i];
    const bool as_good = e.unexplained == best.unexplained &&
                         (e.evidence == best.evidence ||
                          (best.unexplained == 0 && e.evidence >= enough &&
                           RepeatsItself(rows, best.shift, e.shift - best.shift)));
    if (as_good) tied[tied_count++] = e;
  }
  if (tied_count > 1) {
    if (!NearestToMotion(tied, tied_count, motion, shift)) return false;
    if (shift != scratch.moved_offset) scratch.moved_valid = false;
    return true;
  }
  shift = best.shift;
  return true;
}

// Turns the previous grab's fingerprints into the current grab's. A block whose eight rows
// equal the previous grab's rows `offset` lower (the content moved up by offset), or the
// same rows (a fixed header or footer), has that block's fingerprint already: the hashed
// bytes are identical. All other blocks are hashed, in runs.
void CarryFingerprints(const RowHashes& rows, ConstPixelView current, int offset, FrameFingerprints& table) {
  const int height = current.height;
  const int blocks = height - kBlockRows + 1;
  if (blocks <= 0) {
    FingerprintFrame(current, table);
    return;
  }
  RowScratch& scratch = Scratch();
  if (!scratch.moved_valid || scratch.moved_offset != offset) {
    scratch.moved.assign(height, 0);
    for (int y = 0; y < height; ++y) {
      const int source = y + offset;
      scratch.moved[y] = source >= 0 && source < height && rows.current[y] == rows.previous[source];
    }
  }
  const std::vector<uint8_t>& moved = scratch.moved;
  const std::vector<uint8_t>& still = scratch.still;
  std::vector<uint64_t> next(blocks);
  std::vector<uint8_t> known(blocks);
  int moved_run = 0, still_run = 0;  // consecutive qualifying rows ending at the current row
  for (int y = 0; y < height; ++y) {
    moved_run = moved[y] ? moved_run + 1 : 0;
    still_run = still[y] && (offset == 0 || !moved[y]) ? still_run + 1 : 0;
    const int block = y - (kBlockRows - 1);
    if (block < 0) continue;
    if (moved_run >= kBlockRows) {
      next[block] = table.by_row[block + offset];
      known[block] = 1;
    } else if (still_run >= kBlockRows) {
      next[block] = table.by_row[block];
      known[block] = 1;
    }
  }
  // A gap of fewer than seven known blocks costs less to hash through than to restart at.
  for (int first = 0; first < blocks;) {
    if (known[first]) {
      ++first;
      continue;
    }
    int end = first + 1;
    for (int gap_end = end; gap_end < blocks && gap_end - end < kBlockRows - 1; ++gap_end) {
      if (!known[gap_end]) end = gap_end + 1;
    }
    FingerprintBlockRun(current, first, end - first, next.data() + first);
    first = end;
  }
  table.by_row.swap(next);
  SortForLookup(table);
}

// Rows that stood still, and the fixed bands at the edges: the bands the capture has
// measured, and the rows that stood still from an edge inward (a few changed rows, a clock
// or a caret, do not end a band), within a third of the height. A row that comes from under
// a band came into view from behind it and is new; a row that stood still elsewhere merely
// shows the same thing at the same place, as blank lines of two unrelated views do.
void CompareStill(const RowHashes& rows, const ScrollMotion& motion, ConstPixelView previous, ConstPixelView current) {
  RowScratch& scratch = Scratch();
  scratch.previous_frame = previous;
  scratch.current_frame = current;
  const int height = rows.height;
  scratch.still.resize(height);
  for (int y = 0; y < height; ++y) scratch.still[y] = rows.current[y] == rows.previous[y];
  // A band starts at the edge: rows that changed there are page (a line cut by the edge),
  // whatever stands still behind them, as blank lines of a mostly blank page do.
  auto band = [&](auto row_at) {
    int rows_in = 0, misses = 0;
    for (int i = 0; i < height / 3; ++i) {
      if (scratch.still[row_at(i)]) {
        rows_in = i + 1, misses = 0;
      } else if (rows_in == 0 || ++misses == 4) {
        break;
      }
    }
    return rows_in;
  };
  const int top = std::max(band([](int i) { return i; }), std::min(motion.header, height / 2));
  const int bottom = std::max(band([height](int i) { return height - 1 - i; }), std::min(motion.footer, height / 2));
  scratch.behind_bar.assign(height, 0);
  for (int y = 0; y < height; ++y) scratch.behind_bar[y] = y < top || y >= height - bottom;
  scratch.band_top = top;
  scratch.band_bottom = bottom;
  scratch.moved_valid = false;
}

// The votes of the samples, then the row-by-row check; the sampled vote stands whenever no
// shift passes the check (frames that are no scroll of each other).
MatchResult Decide(const RowHashes& rows, const Vote& vote, const ScrollMotion& motion) {
  MatchResult r = vote.result;
  r.shift = r.vote_count > 0 && r.support >= 2 ? vote.best_vote : 0;
  int verified = 0;
  if (VerifiedShift(rows, r, vote.best_vote, motion, verified)) {
    r.shift = verified;
    int support = 0;
    for (int i = 0; i < r.vote_count; ++i) support += std::abs(r.votes[i] - verified) <= kVoteSlack;
    r.support = support;
  }
  LogDecision(r, vote.best_vote);
  return r;
}

}  // namespace

void HashEveryRow(ConstPixelView frame, std::vector<uint64_t>& out) {
  const size_t bytes = static_cast<size_t>(ComparedWidth(frame.width)) * 4;
  out.resize(std::max(frame.height, 0));
  for (int y = 0; y < frame.height; ++y) out[y] = RowHash(frame.Row(y), bytes);
}

int SampleRows(int height, int rows[kMaxSampleRows]) {
  int count = 0;
  for (int k = 1; k <= 9; ++k) {
    const int s = static_cast<int>(static_cast<int64_t>(height) * k / 10);
    if (s > 7 && s < height - 8) rows[count++] = s;
  }
  return count;
}

void FingerprintFrame(ConstPixelView frame, FrameFingerprints& out) {
  out.width = frame.width;
  out.height = frame.height;
  out.by_row.assign(std::max(frame.height - kBlockRows + 1, 0), 0);
  out.row_hashes.clear();
  out.previous_row_hashes.clear();
  FingerprintBlockRun(frame, 0, static_cast<int>(out.by_row.size()), out.by_row.data());
  SortForLookup(out);
}

MatchResult MatchShiftAgainst(const FrameFingerprints& previous, ConstPixelView current) {
  const Vote vote = CountVotes(previous, current);
  MatchResult r = vote.result;
  if (!SameSize(previous, current)) return r;
  r.shift = r.vote_count > 0 && r.support >= 2 ? vote.best_vote : 0;
  LogDecision(r, vote.best_vote);
  return r;
}

MatchResult MatchShift(ConstPixelView previous, ConstPixelView current) {
  if (previous.width != current.width || previous.height != current.height) return MatchResult{};
  FrameFingerprints table;
  FingerprintFrame(previous, table);
  HashEveryRow(previous, table.row_hashes);
  HashEveryRow(current, Scratch().current_hashes);
  const RowHashes rows{table.row_hashes.data(), Scratch().current_hashes.data(), current.height};
  CompareStill(rows, ScrollMotion{}, previous, current);
  return Decide(rows, CountVotes(table, current), ScrollMotion{});
}

MatchResult MatchShiftHolding(ConstPixelView previous, ConstPixelView current, FrameFingerprints& carried,
                              const ScrollMotion& motion) {
  RowScratch& scratch = Scratch();
  if (previous.width != current.width || previous.height != current.height) {
    scratch.current_hashes.clear();
    return MatchResult{};
  }
  if (!SameSize(carried, previous) || carried.sorted.size() != carried.by_row.size()) {
    FingerprintFrame(previous, carried);
  }
  if (carried.row_hashes.size() != static_cast<size_t>(previous.height)) HashEveryRow(previous, carried.row_hashes);
  std::vector<uint64_t>& current_hashes = scratch.current_hashes;
  HashEveryRow(current, current_hashes);
  const RowHashes rows{carried.row_hashes.data(), current_hashes.data(), current.height};
  const Vote vote = CountVotes(carried, current);
  CompareStill(rows, motion, previous, current);
  scratch.held_best_vote = vote.best_vote;
  return Decide(rows, vote, motion);
}

void AdvanceFingerprints(ConstPixelView current, int shift, FrameFingerprints& carried) {
  std::vector<uint64_t>& current_hashes = Scratch().current_hashes;
  if (current_hashes.size() != static_cast<size_t>(current.height) || !SameSize(carried, current)) {
    FingerprintFrame(current, carried);
    return;
  }
  const RowHashes rows{carried.row_hashes.data(), current_hashes.data(), current.height};
  CarryFingerprints(rows, current, shift, carried);
  carried.previous_row_hashes.swap(carried.row_hashes);
  carried.row_hashes.swap(current_hashes);
}

MatchResult MatchShift(ConstPixelView previous, ConstPixelView current, FrameFingerprints& carried) {
  if (previous.width != current.width || previous.height != current.height) {
    FingerprintFrame(current, carried);
    return MatchResult{};
  }
  const MatchResult result = MatchShiftHolding(previous, current, carried, ScrollMotion{});
  AdvanceFingerprints(current, result.shift != 0 ? result.shift : Scratch().held_best_vote, carried);
  return result;
}
