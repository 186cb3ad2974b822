/*
 * Keeps one atomic counter per object kind, raised and lowered by the owning wrappers.
 */
#include "app/live_objects.h"

namespace {

std::atomic<int64_t> g_live[static_cast<int>(LiveObjectKind::kCount)];

}  // namespace

void CountObjectMade(LiveObjectKind kind) { g_live[static_cast<int>(kind)].fetch_add(1, std::memory_order_relaxed); }

void CountObjectReleased(LiveObjectKind kind) {
  g_live[static_cast<int>(kind)].fetch_sub(1, std::memory_order_relaxed);
}

int64_t LiveObjects(LiveObjectKind kind) { return g_live[static_cast<int>(kind)].load(std::memory_order_relaxed); }

// Each counter is loaded separately, so while other threads count, the total may match no single
// moment.
int64_t LiveObjectsOfAllKinds() {
  int64_t total = 0;
  for (int k = 0; k < static_cast<int>(LiveObjectKind::kCount); ++k) total += LiveObjects(static_cast<LiveObjectKind>(k));
  return total;
}
