#include "app/activity_rules.h"

namespace {

constexpr int kActivities = static_cast<int>(Activity::kCount);
constexpr int kRequests = static_cast<int>(Request::kCount);

constexpr Outcome S = Outcome::kStart;
constexpr Outcome E = Outcome::kEndRunningFirst;
constexpr Outcome X = Outcome::kStopRunning;
constexpr Outcome F = Outcome::kBringForward;
constexpr Outcome I = Outcome::kIgnore;

// Rows follow Request, columns follow Activity:
//   capture overlay, long-image overlay, pin-edit overlay, text box, region pick, long capture,
//   GIF recording, GIF saving, update check, update prompt, pin save.
//
// The nested pumps (region pick, long capture, GIF recorder) run the shell's messages, so a
// hotkey or a pin's click reaches the table while they run. Nothing opens over a region pick or
// inside a long capture (a new window there would be picked or stitched into the page), while a
// recording records whatever the user opens. A quit ends each activity first: the pumps hand the
// quit on once they have ended, and the recorder saves what it has.
constexpr Outcome kTable[kRequests][kActivities] = {
    //            cap lng pin txt pck lcp rec sav upd prm psv
    /* capture  */ {F, F, F, F, I, I, S, S, S, S, S},
    /* gif      */ {S, S, S, S, X, I, X, I, S, S, S},
    /* clip pin */ {I, I, I, I, S, I, S, S, S, S, S},
    /* ovl pin  */ {S, S, S, S, S, S, S, S, S, S, S},
    /* pin edit */ {I, I, I, I, I, I, S, S, S, S, S},
    /* ovl 410  */ {S, I, I, S, S, I, I, I, S, S, S},
    /* ovl 411  */ {S, S, S, S, S, I, I, I, S, S, S},
    /* upd man  */ {S, S, S, S, S, S, S, S, I, S, S},
    /* upd auto */ {S, S, S, S, S, S, S, S, I, S, S},
    /* exit     */ {E, E, E, E, E, E, E, E, S, S, E},
    /* end sess */ {E, E, E, E, E, E, E, E, S, S, E},
    /* installer*/ {E, E, E, E, E, E, E, E, S, S, E},
};

int Strength(Outcome o) {
  switch (o) {
    case Outcome::kIgnore: return 4;
    case Outcome::kBringForward: return 3;
    case Outcome::kStopRunning: return 2;
    case Outcome::kEndRunningFirst: return 1;
    case Outcome::kStart: return 0;
  }
  return 0;
}

}  // namespace

Outcome OutcomeWhile(Request request, Activity running) {
  const int r = static_cast<int>(request), a = static_cast<int>(running);
  if (r < 0 || r >= kRequests || a < 0 || a >= kActivities) return Outcome::kIgnore;
  return kTable[r][a];
}

Outcome DecideRequest(Request request, ActivitySet running) {
  Outcome decided = Outcome::kStart;
  for (int a = 0; a < kActivities; ++a) {
    if ((running & ActivityBit(static_cast<Activity>(a))) == 0) continue;
    const Outcome cell = OutcomeWhile(request, static_cast<Activity>(a));
    if (Strength(cell) > Strength(decided)) decided = cell;
  }
  return decided;
}

const char* ActivityName(Activity a) {
  static const char* const kNames[kActivities] = {
      "capture overlay", "long-image overlay", "pin-edit overlay", "text box", "region pick", "long capture",
      "GIF recording", "GIF saving", "update check", "update prompt", "pin save"};
  const int i = static_cast<int>(a);
  return i >= 0 && i < kActivities ? kNames[i] : "?";
}

const char* RequestName(Request r) {
  static const char* const kNames[kRequests] = {
      "capture", "GIF toggle", "pin clipboard", "pin from overlay", "pin edit", "overlay long capture",
      "overlay GIF", "manual update check", "automatic update check", "tray exit", "end session", "installer stop"};
  const int i = static_cast<int>(r);
  return i >= 0 && i < kRequests ? kNames[i] : "?";
}

const char* OutcomeName(Outcome o) {
  switch (o) {
    case Outcome::kStart: return "start";
    case Outcome::kEndRunningFirst: return "end running first";
    case Outcome::kStopRunning: return "stop running";
    case Outcome::kBringForward: return "bring forward";
    case Outcome::kIgnore: return "ignore";
  }
  return "?";
}
