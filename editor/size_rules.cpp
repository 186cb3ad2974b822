/*
 * Turns a size index into pixel measures by small linear formulas, and bounds the index by the
 * shorter side of the selection.
 */
#include "editor/size_rules.h"

#include <algorithm>
#include <cmath>

// NaN is tested first because it fails both range comparisons and would reach a cast with no
// defined result.
int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Works out to about a quarter of the shorter side minus 4, kept within 1 .. 240. For 100 x 400: 3
// * 100 / 4 = 75, 75 / 3 = 25, 25 - 4 = 21.
int32_t MaxSizeIndex(int32_t selection_width, int32_t selection_height) {
  const int64_t m = std::min(selection_width, selection_height);
  if (m <= 0) return 30;
  const int64_t k = (3 * m / 4) / 3;
  if (3 * m <= 51 || k == 4) return 1;
  return k < 245 ? static_cast<int32_t>(k - 4) : 240;
}

int32_t MaxSizeIndex(const CanvasView& view) {
  return MaxSizeIndex(view.selection_width, view.selection_height);
}

// MaxSizeIndex is at least 1, which std::clamp needs for a valid range.
int32_t ClampSizeIndex(int32_t size, const CanvasView& view) {
  return std::clamp(size, 1, MaxSizeIndex(view));
}

namespace {
// 3 * size + 12 and friends, without overflow for sizes nobody can pick but a record may hold.
int32_t Linear(int32_t size, int64_t factor, int64_t offset) {
  return ClampToInt32(factor * size + offset);
}
}  // namespace

int32_t FontSizeForSizeIndex(int32_t size) { return size < 2 ? 15 : Linear(size, 3, 12); }
int32_t EmojiPixelSize(int32_t size) { return Linear(size, 3, 12); }
int32_t BadgeDiameter(int32_t size) { return Linear(size, 4, 12); }
int32_t TickCrossSide(int32_t size) { return Linear(size, 6, 20); }

PixelSize LensBoxSize(int32_t size) {
  return {std::max(140, Linear(size, 6, 120)), std::max(100, Linear(size, 4, 86))};
}

int32_t StrokeWidth(int32_t size) { return std::max(1, size); }

// Integer arithmetic keeps truncate(2.6 * size) exact (2.6 has no exact binary form).
int32_t MarkerStrokeWidth(int32_t size) {
  // Size 3 gives 78 / 10 = 7; size 2 gives 5, raised to 6.
  return std::max<int32_t>(6, static_cast<int32_t>(int64_t{26} * size / 10));
}

int32_t MosaicBlockSide(int32_t size) { return size < 0 ? 3 : Linear(size, 1, 4); }

int32_t ClampZoom(int32_t zoom) { return std::clamp(zoom, 50, 600); }
