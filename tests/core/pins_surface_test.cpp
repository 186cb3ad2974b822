#include <gtest/gtest.h>

#include <vector>

#include "pins/pin_surface.h"

namespace {

TEST(PinPartReuse, KeepsWhatBothPartsShowAndDrawsOnlyTheRest) {
  // A zoomed pin dragged right by 3 and up by 2: the part moves left by 3 and down by 2 in the
  // pin's pixels.
  PinPartReuse drag = PlanPinPartReuse(Rect{300, 200, 2220, 1280}, Rect{297, 202, 2217, 1282});
  EXPECT_EQ(drag.kept, (Rect{300, 202, 2217, 1280}));
  ASSERT_EQ(drag.fresh.size(), 2u);
  EXPECT_EQ(drag.fresh[0], (Rect{297, 1280, 2217, 1282}));  // below
  EXPECT_EQ(drag.fresh[1], (Rect{297, 202, 300, 1280}));    // left
  // The same part: nothing to draw.
  EXPECT_TRUE(PlanPinPartReuse(Rect{0, 0, 50, 40}, Rect{0, 0, 50, 40}).fresh.empty());
  // Grown on every side: four strips around the old part.
  EXPECT_EQ(PlanPinPartReuse(Rect{10, 10, 20, 20}, Rect{0, 0, 30, 30}).fresh.size(), 4u);
  // Nothing in common: the whole new part.
  PinPartReuse apart = PlanPinPartReuse(Rect{0, 0, 10, 10}, Rect{10, 0, 20, 10});
  ASSERT_EQ(apart.fresh.size(), 1u);
  EXPECT_EQ(apart.fresh[0], (Rect{10, 0, 20, 10}));
}

TEST(MovePixelBlock, MovesOverlappingBlocksInEveryDirectionIntact) {
  constexpr int32_t kW = 8, kH = 6;
  for (Point to : {Point{1, 2}, Point{0, 0}, Point{3, 0}, Point{0, 3}, Point{2, 1}}) {
    std::vector<uint32_t> pixels(kW * kH);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i);
    const std::vector<uint32_t> before = pixels;
    const Rect from{1, 1, 6, 4};
    MovePixelBlock(reinterpret_cast<uint8_t*>(pixels.data()), kW * 4, from, to);
    for (int32_t y = 0; y < from.Height(); ++y)
      for (int32_t x = 0; x < from.Width(); ++x)
        EXPECT_EQ(pixels[(to.y + y) * kW + to.x + x], before[(from.top + y) * kW + from.left + x])
            << "to " << to.x << "," << to.y << " at " << x << "," << y;
  }
}

}  // namespace
