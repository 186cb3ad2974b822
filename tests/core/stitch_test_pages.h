#pragma once
// Synthetic scroll frames for the matching and stitching tests: pages of random rows (so every
// 8-row block is unique), optional fixed header and footer bars, and a small replay of the
// capture loop (match, measure, stitch; equal grabs are skipped as the capture skips them).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/shared_types.h"
#include "scroll/frame_match.h"
#include "scroll/stitch.h"

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  Image() = default;
  Image(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4) {}
  uint8_t* Row(int y) { return pixels.data() + static_cast<size_t>(width) * 4 * y; }
  const uint8_t* Row(int y) const { return pixels.data() + static_cast<size_t>(width) * 4 * y; }
  ConstPixelView View() const { return ConstPixelView(pixels.data(), width, height); }
  void AppendRows(const Image& from, int first, int count) {
    pixels.insert(pixels.end(), from.Row(first), from.Row(first) + static_cast<size_t>(width) * 4 * count);
    height += count;
  }
  friend bool operator==(const Image&, const Image&) = default;
};

inline Image RandomImage(int width, int height, uint32_t seed) {
  Image image(width, height);
  std::mt19937 random(seed);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(random());
  }
  return image;
}

inline Image CopyOf(ConstPixelView view) {
  Image image(view.width, view.height);
  std::copy(view.pixels, view.pixels + image.pixels.size(), image.pixels.begin());
  return image;
}

// A page seen through a region of `height` rows: the header's rows, then page rows from
// pos + header, then the footer's rows.
struct Page {
  Image content;
  Image header;
  Image footer;

  Page() = default;
  Page(int width, int rows, int header_rows, int footer_rows, uint32_t seed)
      : content(RandomImage(width, rows, seed)),
        header(RandomImage(width, header_rows, seed + 1)),
        footer(RandomImage(width, footer_rows, seed + 2)) {}
  Page(Image content_rows, Image header_rows, Image footer_rows)
      : content(std::move(content_rows)), header(std::move(header_rows)), footer(std::move(footer_rows)) {}

  Image FrameAt(int pos, int height) const {
    Image frame(content.width, 0);
    frame.AppendRows(header, 0, header.height);
    frame.AppendRows(content, pos + header.height, height - header.height - footer.height);
    frame.AppendRows(footer, 0, footer.height);
    return frame;
  }

  // What a capture that saw every position from lowest to highest should produce.
  Image Stitched(int lowest, int highest, int height) const {
    Image image(content.width, 0);
    image.AppendRows(header, 0, header.height);
    image.AppendRows(content, lowest + header.height, highest - lowest + height - header.height - footer.height);
    image.AppendRows(footer, 0, footer.height);
    return image;
  }
};

// The capture loop's use of matching and stitching, with the previous grab kept in one place.
struct Replay {
  StitchState state;
  FrameFingerprints carried;
  Image previous;
  bool carry = true;

  explicit Replay(const Image& first, bool carry_fingerprints = true) : previous(first), carry(carry_fingerprints) {
    InitStitchState(state, first.View());
  }

  struct Step {
    MatchResult match;
    StitchOutcome outcome;
    bool equal = false;
  };

  Step Feed(const Image& frame) {
    Step step;
    if (frame == previous) {
      step.equal = true;
      return step;
    }
    step.match = carry ? MatchShift(previous.View(), frame.View(), carried)
                       : MatchShift(previous.View(), frame.View());
    if (step.match.shift != 0) {
      MeasureChrome(state, frame.View(), previous.View(), step.match.shift, carry ? &carried : nullptr);
      step.outcome = StitchFrame(state, frame.View(), step.match.shift);
    }
    if (step.outcome.stop == StitchStop::None) previous = frame;
    return step;
  }

  Image Result() const { return CopyOf(AccumulatedImage(state)); }
};

// Points the run log at a fresh folder for one test and reads back its messages.
class LogCapture {
 public:
  LogCapture() {
    char pattern[] = "/tmp/quillet_stitch_log_XXXXXX";
    const char* made = mkdtemp(pattern);
    folder_ = made != nullptr ? made : "/tmp";
    setenv("QUILLET_LOG_DIR", folder_.c_str(), 1);
    std::remove(Path().c_str());
  }
  ~LogCapture() {
    std::remove(Path().c_str());
    rmdir(folder_.c_str());
    unsetenv("QUILLET_LOG_DIR");
  }
  std::string Path() const { return folder_ + "/quillet_rec.log"; }

  // Messages written since the last call, each without its time and thread prefix.
  std::vector<std::string> Take() {
    std::vector<std::string> messages;
    std::ifstream file(Path(), std::ios::binary);
    std::string line;
    size_t index = 0;
    while (std::getline(file, line)) {
      if (index++ < taken_) continue;
      const size_t end_of_prefix = line.find("] ");
      messages.push_back(end_of_prefix == std::string::npos ? line : line.substr(end_of_prefix + 2));
    }
    taken_ = index;
    return messages;
  }

 private:
  std::string folder_;
  size_t taken_ = 0;
};
