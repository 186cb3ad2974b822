#pragma once
// The decisions of the GIF recorder: where the recording pill goes and when it is in the way,
// when the next grab is due, where the mouse cursor is drawn into a grab, which frames are
// kept and when memory says stop, and the texts of the save. No platform header.
//
// The Win32 layer calls:
//   RecordingPillPosition, PillOverlapsRegion - creating the pill, and before every grab;
//   GrabDue, NextGrabTick                     - every turn of the recording loop (32-bit ticks);
//   PlaceCursor                               - after each grab, with GetCursorInfo's position and
//                                               the icon's hot spot;
//   GifFrameStore                             - holds the frames (AddFrame per grab);
//   RecordingMemoryCap                        - once per recording, with the physical memory;
//   SavingPercent                             - the saving pill, from the encoder's progress;
//   IsFocusTargetClass                        - raising the window under the region.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/hint_pill_rules.h"
#include "app/shared_types.h"
#include "gif/gif_encoder.h"

constexpr int kRecordingPillWidth = 340;
constexpr int kRecordingPillHeight = 40;

// The pill's top-left corner: below the region, else above it, else inside at its bottom,
// always inside `screen`: the window layer passes the monitor that shows most of the region, as
// the whole virtual screen can leave the pill on another monitor or where none shows it.
Point RecordingPillPosition(const Rect& region, const Rect& screen);
bool PillOverlapsRegion(Point pill, const Rect& region);

constexpr uint32_t kGrabPeriodMs = 100;  // 10 frames per second
// Whether `now` has reached `next` (tick counts that may wrap).
bool GrabDue(uint32_t now, uint32_t next);
// next + 100, or now + 100 when that is already more than 100 ms behind: a late grab does not
// make the following ones come in a burst.
uint32_t NextGrabTick(uint32_t next, uint32_t now);

struct CursorPlacement {
  bool draw = false;
  Point at;  // in the grab's pixels
};
// The cursor's image corner is position − hot spot; it is drawn when that corner is left of
// and above the region's far edges and at most 63 pixels left of or above the region.
CursorPlacement PlaceCursor(Point position, Point hot_spot, const Rect& region);

// The smaller of 2 GiB and a quarter of physical memory (2 GiB when it is not known): raw
// frames are 8.3 MB a second at 1080p, and a recording must never take the machine's memory.
constexpr uint64_t kRecordingMemoryCeiling = uint64_t{2} << 30;
uint64_t RecordingMemoryCap(uint64_t physical_bytes);

// The frames of one recording, held raw (B, G, R, A with alpha 255) until it is saved.
class GifFrameStore {
 public:
  // Frames come from `allocate` (new[] without throwing unless given; null is a failure).
  using Allocate = uint8_t* (*)(size_t bytes);
  explicit GifFrameStore(uint64_t cap_bytes, Allocate allocate = nullptr)
      : cap_bytes_(cap_bytes), allocate_(allocate) {}
  enum class Added {
    kAdded,
    kOtherSize,  // dropped: the first frame fixed the size
    kFull,       // not kept: it would pass the memory cap
    kNoMemory,   // not kept: the allocation failed
  };
  // Copies a grab and sets every alpha byte to 255.
  Added AddFrame(ConstPixelView grab);
  size_t Count() const { return frames_.size(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  uint64_t HeldBytes() const;
  GifFrameRefs Refs() const;
  void Clear();

 private:
  uint64_t cap_bytes_;
  Allocate allocate_;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> frames_;
};

// 0 .. 100, rounded down; 0 for an empty recording.
int SavingPercent(size_t frames_written, size_t frames);

// Where a recording went: the save folder, the Pictures folder when the save folder could not
// take it, or nowhere.
enum class GifSaveResult { kSaved, kSavedInPictures, kFailed };
// What the user is told afterwards (untranslated texts; the text's %ls is the file's path).
// A recording stopped by the memory limit is said to be saved only when it was.
struct GifSaveNotice {
  bool show = false;
  bool warning = false;
  const wchar_t* title = L"";
  const wchar_t* text = L"";
};
GifSaveNotice GifSaveNoticeFor(GifSaveResult result, bool stopped_by_memory_limit);

// The first visible WS_TABSTOP child of the raised window takes the keyboard focus unless its
// class is "Static" (any case) or contains "Timer".
bool IsFocusTargetClass(const std::wstring& class_name);
