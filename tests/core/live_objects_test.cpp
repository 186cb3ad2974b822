/*
 * Follows three objects through CountedOwner and checks after each step both the live count of
 * their kind and the list of releases. The deleter only notes the pointer in g_released, so
 * addresses of local variables can stand for real objects. Counts are compared with the value at
 * the start, as other owners of the same kind may exist.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/live_objects.h"

namespace {

std::vector<int*> g_released;

struct RecordRelease {
  void operator()(int* object) const { g_released.push_back(object); }
};
constexpr LiveObjectKind kKind = LiveObjectKind::kGdiplusPen;
using Owner = CountedOwner<int*, RecordRelease, kKind>;

TEST(LiveObjects, AnOwnerCountsItsObjectFromAdoptionToItsOneRelease) {
  g_released.clear();
  const int64_t before = LiveObjects(kKind);
  int a = 0, b = 0, c = 0;
  {
    Owner first(&a);
    Owner none(nullptr);
    EXPECT_EQ(LiveObjects(kKind), before + 1) << "null is not an object";
    Owner second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(LiveObjects(kKind), before + 1) << "a move keeps one count";
    // One object goes and one comes, so the count stays level.
    second.reset(&b);
    EXPECT_EQ(g_released, std::vector<int*>{&a});
    EXPECT_EQ(LiveObjects(kKind), before + 1);
    none = Owner(&c);
    EXPECT_EQ(LiveObjects(kKind), before + 2);
    none = std::move(second);  // c goes, b moves over
    EXPECT_EQ(g_released, (std::vector<int*>{&a, &c}));
    EXPECT_EQ(LiveObjects(kKind), before + 1);
    int* handed = none.release();
    EXPECT_EQ(handed, &b);
    EXPECT_EQ(LiveObjects(kKind), before) << "what is handed on is the new owner's";
  }
  EXPECT_EQ(g_released, (std::vector<int*>{&a, &c})) << "nothing released twice, nothing handed on released";
  EXPECT_EQ(LiveObjects(kKind), before);
}

}  // namespace
