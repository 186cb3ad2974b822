#pragma once
// Live counts of the drawing objects made through the program's own owning wrappers and not
// yet released, so that a long run can show nothing piles up. Any thread may count.
#include <atomic>
#include <cstdint>
#include <utility>

enum class LiveObjectKind : int {
  kGdiplusGraphics,
  kGdiplusPen,
  kGdiplusBrush,
  kGdiplusPath,
  kGdiplusRegion,
  kGdiplusFontFamily,
  kGdiplusFont,
  kGdiplusStringFormat,
  kGdiplusBitmap,
  kGdiBitmap,
  kCount
};

void CountObjectMade(LiveObjectKind kind);
void CountObjectReleased(LiveObjectKind kind);
int64_t LiveObjects(LiveObjectKind kind);
// Every kind added up.
int64_t LiveObjectsOfAllKinds();

// Owns one object made elsewhere (a pointer or handle; null is "none") and releases it
// exactly once, counting it as live from adoption until release. The interface is that of
// std::unique_ptr, so owners read the same as before.
template <typename Pointer, typename Release, LiveObjectKind Kind>
class CountedOwner {
 public:
  CountedOwner() = default;
  explicit CountedOwner(Pointer object) : object_(object) { Adopt(); }
  CountedOwner(CountedOwner&& other) noexcept : object_(std::exchange(other.object_, Pointer{})) {}
  CountedOwner& operator=(CountedOwner&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  CountedOwner(const CountedOwner&) = delete;
  CountedOwner& operator=(const CountedOwner&) = delete;
  ~CountedOwner() { reset(); }

  Pointer get() const { return object_; }
  explicit operator bool() const { return object_ != Pointer{}; }
  // Hands the object to a caller that releases it itself: it no longer counts here.
  Pointer release() {
    if (object_ != Pointer{}) CountObjectReleased(Kind);
    return std::exchange(object_, Pointer{});
  }
  void reset(Pointer object = Pointer{}) {
    Pointer old = std::exchange(object_, object);
    if (old == object) return;
    if (old != Pointer{}) {
      Release{}(old);
      CountObjectReleased(Kind);
    }
    Adopt();
  }

 private:
  void Adopt() {
    if (object_ != Pointer{}) CountObjectMade(Kind);
  }
  Pointer object_{};
};
