// GIF recorder decisions (see gif_recorder_rules.h).
#include "gif/gif_recorder_rules.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <new>

Point RecordingPillPosition(const Rect& region, const Rect& screen) {
  return PlaceHintPill(region, screen, kRecordingPillWidth, kRecordingPillHeight).origin;
}

bool PillOverlapsRegion(Point p, const Rect& r) {
  return PillOverlapsRegion(p, kRecordingPillWidth, kRecordingPillHeight, r);
}

// The signed difference survives the wrap: now = 5 and next = 0xFFFFFFFB differ by 10, so the grab
// is due. This holds while the two are less than 2^31 ms apart.
bool GrabDue(uint32_t now, uint32_t next) { return static_cast<int32_t>(now - next) >= 0; }

uint32_t NextGrabTick(uint32_t next, uint32_t now) {
  uint32_t following = next + kGrabPeriodMs;
  // With next = 1000, now = 1150 gives 1100 and keeps the rhythm; now = 1250 is 150 past 1100, so
  // the result is 1350.
  if (static_cast<int32_t>(now - following) > static_cast<int32_t>(kGrabPeriodMs)) following = now + kGrabPeriodMs;
  return following;
}

CursorPlacement PlaceCursor(Point position, Point hot_spot, const Rect& region) {
  const int x = position.x - hot_spot.x, y = position.y - hot_spot.y;
  CursorPlacement placement;
  placement.at = Point{x - region.left, y - region.top};
  placement.draw = x < region.right && y < region.bottom && placement.at.x >= -63 && placement.at.y >= -63;
  return placement;
}

uint64_t RecordingMemoryCap(uint64_t physical_bytes) {
  if (physical_bytes == 0) return kRecordingMemoryCeiling;
  return std::min(kRecordingMemoryCeiling, physical_bytes / 4);
}

GifFrameStore::Added GifFrameStore::AddFrame(ConstPixelView grab) {
  if (grab.pixels == nullptr || grab.width <= 0 || grab.height <= 0) return Added::kOtherSize;
  if (!frames_.empty() && (grab.width != width_ || grab.height != height_)) return Added::kOtherSize;
  const size_t bytes = grab.Stride() * static_cast<size_t>(grab.height);
  if (HeldBytes() + bytes > cap_bytes_) return Added::kFull;
  // The array is released with delete[], so a given allocator must return new[] memory.
  std::unique_ptr<uint8_t[]> frame(allocate_ != nullptr ? allocate_(bytes) : new (std::nothrow) uint8_t[bytes]);
  if (frame == nullptr) return Added::kNoMemory;
  std::memcpy(frame.get(), grab.pixels, bytes);
  for (size_t i = 3; i < bytes; i += 4) frame[i] = 255;
  try {
    frames_.push_back(std::move(frame));
  } catch (const std::bad_alloc&) {
    return Added::kNoMemory;
  }
  // Set only once the frame is stored, so a failed first grab leaves the store without a size.
  width_ = grab.width;
  height_ = grab.height;
  return Added::kAdded;
}

uint64_t GifFrameStore::HeldBytes() const {
  return uint64_t{frames_.size()} * static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_) * 4;
}

GifFrameRefs GifFrameStore::Refs() const {
  GifFrameRefs refs;
  refs.reserve(frames_.size());
  // Borrowed pointers: adding frames keeps them valid, since only the owners move, but Clear or
  // the store's destruction ends them.
  for (const auto& frame : frames_) refs.push_back(frame.get());
  return refs;
}

void GifFrameStore::Clear() {
  frames_.clear();
  frames_.shrink_to_fit();
  width_ = height_ = 0;
}

int SavingPercent(size_t written, size_t frames) {
  if (frames == 0) return 0;
  return static_cast<int>(std::min(written, frames) * 100 / frames);
}

bool IsFocusTargetClass(const std::wstring& class_name) {
  std::wstring lower = class_name;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  // Only the first test ignores case; "Timer" is sought in the original spelling, so "mytimer"
  // passes.
  return lower != L"static" && class_name.find(L"Timer") == std::wstring::npos;
}

GifSaveNotice GifSaveNoticeFor(GifSaveResult result, bool limit) {
  GifSaveNotice n;
  switch (result) {
    case GifSaveResult::kSaved:
      n.show = limit;
      n.title = L"录屏已达上限";
      n.text = L"录屏占用的内存已达上限，已自动停止并保存。";
      break;
    case GifSaveResult::kSavedInPictures:
      n.show = true;
      n.title = limit ? L"录屏已达上限" : L"GIF 已改存到图片文件夹";
      n.text = limit ? L"录屏占用的内存已达上限，已自动停止并保存到：%ls" : L"保存文件夹无法写入，已保存到：%ls";
      break;
    case GifSaveResult::kFailed:
      n.show = true;
      n.warning = true;
      n.title = limit ? L"录屏已达上限" : L"GIF 保存失败";
      n.text = limit ? L"录屏占用的内存已达上限，已自动停止，但无法保存：%ls" : L"无法写入 GIF：%ls";
      break;
  }
  return n;
}
