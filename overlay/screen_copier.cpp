#include "overlay/screen_copier.h"

#include "app/dib_section.h"
#include "overlay/overlay_pixels.h"
#include "overlay/overlay_window.h"

namespace {

// What the GUI thread hands over and gets back; the events order the two threads' accesses.
struct CopyJob {
  Rect screen;
  HBITMAP target = nullptr;
  PixelView pixels;
  double took_ms = 0;
};

struct Copier {
  HANDLE start = nullptr;
  HANDLE done = nullptr;
  HANDLE thread = nullptr;
  bool pending = false;  // GUI thread only
  CopyJob job;
} g_copier;

void Copy(CopyJob& job) {
  const double start = OverlayNowMs();
  CopyScreenArea(job.target, job.screen);
  ForceOpaque(job.pixels);  // the screen copy may leave the fourth byte at 0
  job.took_ms = OverlayNowMs() - start;
}

DWORD WINAPI CopierThread(void*) {
  for (;;) {
    WaitForSingleObject(g_copier.start, INFINITE);
    Copy(g_copier.job);
    SetEvent(g_copier.done);
  }
}

// Once per process; a thread that could not start is asked for again by the next capture.
bool CopierRunning() {
  Copier& c = g_copier;
  if (c.thread != nullptr) return true;
  if (c.start == nullptr) c.start = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (c.done == nullptr) c.done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (c.start == nullptr || c.done == nullptr) return false;
  c.thread = CreateThread(nullptr, 0, CopierThread, nullptr, 0, nullptr);
  return c.thread != nullptr;
}

}  // namespace

void BeginScreenCopy(const Rect& screen, const DibImage& target) {
  Copier& c = g_copier;
  c.job = CopyJob{screen, target.Handle(), target.View()};
  if (!CopierRunning()) {
    Copy(c.job);
    return;
  }
  c.pending = true;
  SetEvent(c.start);
}

double FinishScreenCopy() {
  Copier& c = g_copier;
  if (c.pending) WaitForSingleObject(c.done, INFINITE);
  c.pending = false;
  return c.job.took_ms;
}
