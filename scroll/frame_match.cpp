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
  if (r.vote_count == 0) {
    LogLine(L"MatchShift no-anchor: nVote=0 ambig=%d absent=%d", r.ambiguous, r.absent);
    return vote;
  }
  const Choice choice = ChooseVote(r.votes, r.vote_count);
  vote.best_vote = choice.vote;
  r.support = choice.support;
  wchar_t list[kVoteListChars];
  FormatVoteList(r.votes, r.vote_count, list);
  if (choice.support < 2) {
    LogLine(L"MatchShift weak: shift=%d count=%d nVote=%d ambig=%d votes=[%ls]", choice.vote,
            choice.support, r.vote_count, r.ambiguous, list);
    return vote;
  }
  LogLine(L"MatchShift ok: shift=%d count=%d nVote=%d votes=[%ls]", choice.vote, choice.support,
          r.vote_count, list);
  r.shift = choice.vote;
  return vote;
}

bool RowsEqual(ConstPixelView a, int row_a, ConstPixelView b, int row_b, size_t bytes) {
  return std::memcmp(a.Row(row_a), b.Row(row_b), bytes) == 0;
}

// Turns the previous grab's fingerprints into the current grab's. A block whose eight rows
// equal the previous grab's rows `offset` lower (the content moved up by offset), or the
// same rows (a fixed header or footer), has that block's fingerprint already: the hashed
// bytes are identical. All other blocks are hashed, in runs.
void CarryFingerprints(ConstPixelView previous, ConstPixelView current, int offset,
                       FrameFingerprints& table) {
  const int height = current.height;
  const int blocks = height - kBlockRows + 1;
  if (blocks <= 0) {
    FingerprintFrame(current, table);
    return;
  }
  const size_t bytes = static_cast<size_t>(ComparedWidth(current.width)) * 4;
  std::vector<uint8_t> moved(height), still(height);
  for (int y = 0; y < height; ++y) {
    const int source = y + offset;
    moved[y] = source >= 0 && source < height && RowsEqual(current, y, previous, source, bytes);
    still[y] = offset == 0 ? moved[y] : !moved[y] && RowsEqual(current, y, previous, y, bytes);
  }
  std::vector<uint64_t> next(blocks);
  std::vector<uint8_t> known(blocks);
  int moved_run = 0, still_run = 0;  // consecutive qualifying rows ending at the current row
  for (int y = 0; y < height; ++y) {
    moved_run = moved[y] ? moved_run + 1 : 0;
    still_run = still[y] ? still_run + 1 : 0;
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

}  // namespace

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
  FingerprintBlockRun(frame, 0, static_cast<int>(out.by_row.size()), out.by_row.data());
  SortForLookup(out);
}

MatchResult MatchShiftAgainst(const FrameFingerprints& previous, ConstPixelView current) {
  return CountVotes(previous, current).result;
}

MatchResult MatchShift(ConstPixelView previous, ConstPixelView current) {
  FrameFingerprints table;
  FingerprintFrame(previous, table);
  return MatchShiftAgainst(table, current);
}

MatchResult MatchShift(ConstPixelView previous, ConstPixelView current, FrameFingerprints& carried) {
  if (previous.width != current.width || previous.height != current.height) {
    FingerprintFrame(current, carried);
    return MatchResult{};
  }
  if (!SameSize(carried, previous) || carried.sorted.size() != carried.by_row.size()) {
    FingerprintFrame(previous, carried);
  }
  const Vote vote = CountVotes(carried, current);
  CarryFingerprints(previous, current, vote.best_vote, carried);
  return vote.result;
}
