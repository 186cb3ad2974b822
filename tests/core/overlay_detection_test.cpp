/*
 * Exercises window detection under the cursor against a window tree held in memory. Detect runs
 * DetectAt on a FakeHost and yields candidate rectangles from the innermost outward, with a label
 * and the top-level window. The later tests feed such results into DetectionUiState, which keeps
 * the wheel level and limits how often requests are sent, and into DetectionChannel, which numbers
 * requests so that late worker answers can be dropped. Time is always simulated: either the host's
 * clock or a number passed in, so no test waits.
 */
#include "overlay/detection_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "app/translation_table.h"
#include "overlay/frame_geometry.h"

namespace {

constexpr WindowId kDesktop = 1;
constexpr WindowId kOverlay = 2;
constexpr WindowId kTray = 3;
const Rect kScreen{0, 0, 1920, 1080};

// Half-open: the left and top edges belong to the rectangle, the right and bottom ones do not, so
// adjoining windows do not share a point.
bool Inside(const Rect& r, Point p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// A small window tree: top-level windows in z-order (first is topmost), children by parent.
class FakeHost : public DetectionHost {
 public:
  // Most tests give just the parent, class and rectangle and leave the window visible, not
  // minimised and without extended bounds.
  struct Window {
    WindowId parent = kDesktop;
    std::wstring class_name;
    Rect rect;
    std::optional<Rect> extended;
    bool visible = true;
    bool minimised = false;
  };

  // The order of the calls is the z-order, so the window meant to be on top is added first. An id
  // must be added once: a second call would replace the window but list it twice.
  WindowId Add(WindowId id, Window w) {
    windows_[id] = w;
    order_.push_back(id);
    return id;
  }

  WindowId root_override = 0;  // what WindowFromPoint's root says, when set
  std::optional<UiaElementInfo> element;
  uint64_t element_cost_ms = 0;
  bool uia_ready = true;
  int element_queries = 0;

  WindowId DesktopWindow() const override { return kDesktop; }
  WindowId RootWindowAt(Point p) const override {
    if (root_override != 0) return root_override;
    // Passes over hidden and minimised windows, but not over those the program rejects by class or
    // id. DetectAt has to deal with these itself.
    for (WindowId id : TopLevelWindows()) {
      const Window& w = windows_.at(id);
      if (w.visible && !w.minimised && Inside(w.rect, p)) return id;
    }
    return 0;
  }
  // Hidden and minimised windows are included, so the code walking this list must filter them.
  std::vector<WindowId> TopLevelWindows() const override {
    std::vector<WindowId> out;
    for (WindowId id : order_) {
      if (windows_.at(id).parent == kDesktop) out.push_back(id);
    }
    return out;
  }
  std::wstring ClassName(WindowId id) const override { return Find(id).class_name; }
  bool IsVisible(WindowId id) const override { return Find(id).visible; }
  bool IsMinimised(WindowId id) const override { return Find(id).minimised; }
  Rect WindowRect(WindowId id) const override { return Find(id).rect; }
  std::optional<Rect> ExtendedFrameBounds(WindowId id) const override { return Find(id).extended; }
  // Goes down a single level. It returns the parent itself when no visible child is hit and 0 when
  // the point is outside the parent, so a caller descends by asking again until the answer stops
  // changing.
  WindowId VisibleChildAt(WindowId parent, Point p) const override {
    for (WindowId id : order_) {
      const Window& w = windows_.at(id);
      if (w.parent == parent && w.visible && Inside(w.rect, p)) return id;
    }
    return Inside(Find(parent).rect, p) ? parent : 0;
  }
  // The desktop answers 0, which ends a walk up the parents.
  WindowId Parent(WindowId id) const override { return id == kDesktop ? 0 : Find(id).parent; }
  bool UiaReady() override { return uia_ready; }
  std::optional<UiaElementInfo> ElementAt(Point) override {
    ++element_queries;
    // Moves the clock on while the query runs, so code that reads NowMs before and after sees the
    // cost without any real delay.
    now_ += element_cost_ms;
    return element;
  }
  uint64_t NowMs() const override { return now_; }
  const wchar_t* Translate(const wchar_t* source) const override { return LookupEnglish(source); }

 private:
  const Window& Find(WindowId id) const {
    // An unknown id yields an empty window instead of an exception from the map.
    static const Window none;
    auto it = windows_.find(id);
    return it == windows_.end() ? none : it->second;
  }
  std::map<WindowId, Window> windows_;
  std::vector<WindowId> order_;
  uint64_t now_ = 1'000'000;
};

struct Detection {
  bool found = false;
  DetectionResult result;
  std::vector<Rect> Rects() const {
    std::vector<Rect> out;
    // Reads up to count, since the entries beyond it are not part of the result.
    for (int i = 0; i < result.count; ++i) out.push_back(result.candidates[i].rect);
    return out;
  }
  std::vector<int> Kinds() const {
    std::vector<int> out;
    for (int i = 0; i < result.count; ++i) out.push_back(result.candidates[i].kind);
    return out;
  }
};

// The caller owns the too_slow flag, so a test can carry it from one detection to the next.
Detection Detect(FakeHost& host, Point p, bool uia, std::atomic<bool>& too_slow, Rect screen = kScreen) {
  Detection d;
  d.found = DetectAt(host, DetectionQuery{p, kOverlay, kTray, uia, screen}, too_slow, d.result);
  return d;
}

Detection Detect(FakeHost& host, Point p, bool uia, Rect screen = kScreen) {
  // A fresh flag for each call keeps a slow query in one detection from affecting another.
  std::atomic<bool> too_slow{false};
  return Detect(host, p, uia, too_slow, screen);
}

// A dialog at (100, 100) with an OK button child.
FakeHost DialogWithButton() {
  FakeHost host;
  // The extended bounds are 7 smaller on the left, right and bottom, so an expected {107, 100,
  // 493, 393} shows that they were used instead of the window rectangle.
  host.Add(10, {kDesktop, L"#32770", {100, 100, 500, 400}, Rect{107, 100, 493, 393}});
  host.Add(11, {10, L"Button", {300, 340, 380, 372}});
  return host;
}

}  // namespace

TEST(OverlayDetection, ButtonInADialogWithUiAutomation) {
  FakeHost host = DialogWithButton();
  host.element = UiaElementInfo{{300, 340, 380, 372}, 50000, L"Button"};
  const Detection d = Detect(host, {320, 350}, true);
  ASSERT_TRUE(d.found);
  // The element and the button window are the same rectangle: one candidate for both.
  EXPECT_EQ(d.Rects(), (std::vector<Rect>{{300, 340, 380, 372}, {107, 100, 493, 393}}));
  EXPECT_EQ(d.Kinds(), (std::vector<int>{kCandidateInnermost, kCandidateOutermost}));
  EXPECT_STREQ(d.result.label, L"Button");
  EXPECT_EQ(d.result.top_level, 10u);
}

TEST(OverlayDetection, BrowserPageWithoutUiAutomation) {
  FakeHost host;
  host.Add(20, {kDesktop, L"Chrome_WidgetWin_1", {0, 0, 1200, 900}});
  host.Add(21, {20, L"Chrome_RenderWidgetHostHWND", {0, 80, 1200, 900}});
  // Set so that a query made despite the switch would put a link into the candidates, besides
  // being counted.
  host.element = UiaElementInfo{{10, 90, 200, 120}, 50005, L""};  // must not be asked
  const Detection d = Detect(host, {600, 500}, false);
  ASSERT_TRUE(d.found);
  EXPECT_STREQ(d.result.label, L"Web page");
  EXPECT_EQ(d.Rects(), (std::vector<Rect>{{0, 80, 1200, 900}, {0, 0, 1200, 900}}));
  EXPECT_EQ(host.element_queries, 0);
}

// Each rejected element leaves the result as if there were no element: the button window's
// rectangle and a generic label. In the last case the point x = 320 is 3 pixels left of 323, one
// more than is tolerated.
TEST(OverlayDetection, ElementsOutsideTheSizeLimitsLeaveTheWindowLabel) {
  struct Case {
    const char* name;
    Rect element;
  } cases[] = {
      {"larger than the virtual screen", {-10, -10, 1930, 1090}},
      {"under 120 square pixels", {320, 350, 331, 360}},  // 11 x 10
      {"one pixel high", {300, 350, 380, 351}},
      {"point more than 2 pixels outside", {323, 340, 380, 372}},
  };
  for (const auto& c : cases) {
    FakeHost host = DialogWithButton();
    host.element = UiaElementInfo{c.element, 50004, L"Edit"};
    const Detection d = Detect(host, {320, 350}, true);
    EXPECT_STREQ(d.result.label, L"Control") << c.name;  // the button window has no class label
    EXPECT_EQ(d.Rects(), (std::vector<Rect>{{300, 340, 380, 372}, {107, 100, 493, 393}})) << c.name;
  }
  // Exactly 120 square pixels and 2 pixels off still count, cut to the window.
  FakeHost host = DialogWithButton();
  // 12 * 10 = 120 just reaches the minimum area, and x = 320 is 2 pixels left of 322, which is
  // still near enough.
  host.element = UiaElementInfo{{322, 340, 334, 350}, 50004, L"Edit"};  // 12 x 10
  const Detection d = Detect(host, {320, 349}, true);
  EXPECT_STREQ(d.result.label, L"Edit box");
  EXPECT_EQ(d.result.candidates[0].rect, (Rect{322, 340, 334, 350}));
}

TEST(OverlayDetection, ElementIsCutToTheTopLevelBounds) {
  FakeHost host = DialogWithButton();
  // Starts at x = 50, left of the dialog. The cut is made at 107, the extended bound, not at the
  // window's own left edge of 100.
  host.element = UiaElementInfo{{50, 120, 300, 200}, 50033, L""};
  const Detection d = Detect(host, {150, 150}, true);
  EXPECT_STREQ(d.result.label, L"Pane");
  EXPECT_EQ(d.result.candidates[0].rect, (Rect{107, 120, 300, 200}));
}

TEST(OverlayDetection, MaximisedWindowCoveringTheScreenIsNoCandidate) {
  FakeHost host;
  // The window rectangle hangs 8 pixels over each side of the screen, as maximised windows do; the
  // extended bounds match the screen exactly.
  host.Add(30, {kDesktop, L"Notepad", {-8, -8, 1928, 1088}, Rect{0, 0, 1920, 1080}});
  const Detection d = Detect(host, {500, 500}, false);
  EXPECT_FALSE(d.found);
  EXPECT_EQ(d.result.count, 0);
  // The top-level window is reported even though nothing was found.
  EXPECT_EQ(d.result.top_level, 30u);
  DetectionUiState ui;
  ApplyQuickDetection(ui, d.result, d.found);
  // The press and release points are the same, so this is a click without a drag. With no
  // candidate it must frame nothing rather than an empty rectangle.
  EXPECT_EQ(FrameFromRelease(false, {500, 500}, {500, 500}, CurrentCandidateRect(ui), std::nullopt, kScreen),
            std::nullopt);
}

TEST(OverlayDetection, NestedWindowsWithIdenticalBoundsGiveOneCandidate) {
  FakeHost host;
  host.Add(40, {kDesktop, L"App", {100, 100, 700, 500}});
  host.Add(41, {40, L"Frame", {100, 100, 700, 500}});
  host.Add(42, {41, L"Inner", {100, 100, 700, 500}});
  const Detection d = Detect(host, {300, 300}, false);
  EXPECT_EQ(d.Rects(), (std::vector<Rect>{{100, 100, 700, 500}}));
  // When one rectangle stands for the whole chain it is marked as the outermost, not the
  // innermost.
  EXPECT_EQ(d.Kinds(), (std::vector<int>{kCandidateOutermost}));
}

TEST(OverlayDetection, MonitorLeftOfThePrimaryKeepsNegativeCoordinates) {
  const Rect two{-1920, 0, 1920, 1080};
  FakeHost host;
  host.Add(50, {kDesktop, L"Explorer", {-1800, 100, -900, 800}});
  host.Add(51, {50, L"SysListView32", {-1600, 200, -950, 780}});
  // The virtual screen is passed in because kScreen starts at 0 and would cut these windows away.
  const Detection d = Detect(host, {-1200, 400}, false, two);
  EXPECT_EQ(d.Rects(), (std::vector<Rect>{{-1600, 200, -950, 780}, {-1800, 100, -900, 800}}));
  EXPECT_STREQ(d.result.label, L"File list");
  // A window straddling the left edge of the virtual screen is clipped to it.
  FakeHost edge;
  edge.Add(52, {kDesktop, L"App", {-2000, 0, -1000, 500}});
  // The window runs from -2000, and the part left of -1920 is cut off.
  EXPECT_EQ(Detect(edge, {-1500, 100}, false, two).Rects(), (std::vector<Rect>{{-1920, 0, -1000, 500}}));
}

TEST(OverlayDetection, CandidatesRunFromTheDeepestChildOutward) {
  FakeHost host;
  host.Add(60, {kDesktop, L"App", {0, 0, 1000, 1000}});
  // Eleven nested children, each 10 pixels smaller on every side.
  for (WindowId id = 61; id <= 71; ++id) {
    // Window 61 is inset by 10 and window 71 by 110, so an expected rectangle tells which window
    // it came from.
    const int32_t inset = static_cast<int32_t>(id - 60) * 10;
    host.Add(id, {id - 1, L"Child", {inset, inset, 1000 - inset, 1000 - inset}});
  }
  const Detection d = Detect(host, {500, 500}, false);
  ASSERT_EQ(d.result.count, kMaxCandidates);
  EXPECT_EQ(d.result.candidates[0].rect, (Rect{110, 110, 890, 890}));  // the deepest child
  EXPECT_EQ(d.result.candidates[5].rect, (Rect{60, 60, 940, 940}));    // 8 collected, the first 6 kept
  // The last candidate kept is marked outermost although it is window 66, not the top-level
  // window, which was lost to the limits.
  EXPECT_EQ(d.Kinds(), (std::vector<int>{0, 1, 1, 1, 1, 2}));
  EXPECT_STREQ(d.result.label, L"Control");
}

TEST(OverlayDetection, ChildSearchStopsAtDepth12) {
  FakeHost host;
  host.Add(100, {kDesktop, L"App", {0, 0, 1000, 1000}});
  for (WindowId id = 101; id <= 115; ++id) {
    // The insets grow by 5 a level, so 60 means level 12 although the tree goes down to 15. The
    // limit bounds the search in deep trees.
    const int32_t inset = static_cast<int32_t>(id - 100) * 5;
    host.Add(id, {id - 1, L"Child", {inset, inset, 1000 - inset, 1000 - inset}});
  }
  EXPECT_EQ(Detect(host, {500, 500}, false).result.candidates[0].rect, (Rect{60, 60, 940, 940}));
}

TEST(OverlayDetection, ChildWiderThanItsWindowFallsBackToTheWindow) {
  FakeHost host;
  host.Add(70, {kDesktop, L"App", {100, 100, 600, 600}});
  // The child lies under the point but sticks out of its window on both sides, so its rectangle is
  // not offered.
  host.Add(71, {70, L"Wide", {90, 150, 620, 400}});    // 10 left, 20 right of the window
  host.Add(72, {70, L"Hidden", {100, 100, 600, 600}, std::nullopt, false});
  const Detection d = Detect(host, {200, 200}, false);
  EXPECT_EQ(d.Rects(), (std::vector<Rect>{{100, 100, 600, 600}}));
  // The label is still the generic one of a child window; a plain top-level window would give
  // "Window", as the next test shows.
  EXPECT_STREQ(d.result.label, L"Control");
}

// The overlay is topmost at the point, so the first answer is rejected and the z-order list is
// searched. Each window placed before the target fails for a different reason: its id, its class,
// being minimised or hidden, or lying elsewhere.
TEST(OverlayDetection, RejectedTopLevelWindowsAreWalkedPast) {
  FakeHost host;
  host.Add(kOverlay, {kDesktop, L"QUILLET_OVERLAY", kScreen});
  host.Add(80, {kDesktop, L"QUILLET_REGIONPICK", kScreen});  // every "QUILLET" class
  host.Add(81, {kDesktop, L"Shell_TrayWnd", {0, 1040, 1920, 1080}});
  host.Add(82, {kDesktop, L"Minimised", {0, 0, 800, 600}, std::nullopt, true, true});
  host.Add(83, {kDesktop, L"Hidden", {0, 0, 800, 600}, std::nullopt, false});
  host.Add(84, {kDesktop, L"Beside", {900, 0, 1200, 600}});
  host.Add(85, {kDesktop, L"Target", {0, 0, 800, 600}});
  host.Add(86, {kDesktop, L"Progman", kScreen});
  const Detection d = Detect(host, {100, 100}, false);
  EXPECT_EQ(d.result.top_level, 85u);
  EXPECT_STREQ(d.result.label, L"Window");
  // The walk's rectangle test is half-open: a point on the right edge misses.
  EXPECT_EQ(Detect(host, {800, 100}, false).found, false);
  EXPECT_FALSE(Detect(host, {1500, 800}, false).found);  // only the desktop's classes are there
}

TEST(OverlayDetection, WindowFromPointsRootIsTakenWhenAcceptable) {
  FakeHost host;
  host.Add(90, {kDesktop, L"Below", {0, 0, 800, 600}});
  host.Add(91, {kDesktop, L"Owner", {0, 0, 400, 300}});
  host.root_override = 91;  // e.g. a window WindowFromPoint finds that the z-order walk would not
  // Window 90 lies above 91 and also contains the point, so 91 shows that the host's answer is
  // preferred to the walk. The tray is then refused, and the walk finds 90.
  EXPECT_EQ(Detect(host, {100, 100}, false).result.top_level, 91u);
  host.root_override = kTray;
  EXPECT_EQ(Detect(host, {100, 100}, false).result.top_level, 90u);
}

TEST(OverlayDetection, SlowUiAutomationIsSwitchedOffForGood) {
  FakeHost host = DialogWithButton();
  host.element = UiaElementInfo{{300, 340, 380, 372}, 50000, L"Button"};
  // One millisecond over the 150 ms limit.
  host.element_cost_ms = 151;
  std::atomic<bool> too_slow{false};
  EXPECT_STREQ(Detect(host, {320, 350}, true, too_slow).result.label, L"Button");  // this answer still counts
  EXPECT_TRUE(too_slow.load());
  // The flag is set, so no query is made and the label comes from the window again.
  EXPECT_STREQ(Detect(host, {320, 350}, true, too_slow).result.label, L"Control");
  EXPECT_EQ(host.element_queries, 1);

  // 150 ms is not too slow; a slow query that found nothing switches it off as well.
  host.element_cost_ms = 150;
  // Detection does not clear the flag itself; the test does it to start a new case.
  too_slow = false;
  Detect(host, {320, 350}, true, too_slow);
  EXPECT_FALSE(too_slow.load());
  host.element.reset();
  host.element_cost_ms = 400;
  Detect(host, {320, 350}, true, too_slow);
  EXPECT_TRUE(too_slow.load());

  FakeHost unavailable = DialogWithButton();
  // A UI Automation that is not ready must not be queried, even when the caller allows it and the
  // flag is clear.
  unavailable.uia_ready = false;
  unavailable.element = host.element;
  too_slow = false;
  Detect(unavailable, {320, 350}, true, too_slow);
  EXPECT_EQ(unavailable.element_queries, 0);
}

// The extended bounds replace the window rectangle when the width differs by less than 40 and the
// height by less than 80: 1000 - 961 = 39 and 800 - 721 = 79 pass, 40 and 80 do not. An empty
// rectangle counts as no answer.
TEST(OverlayDetection, WindowBoundsTakeCloseExtendedFrames) {
  const Rect window{0, 0, 1000, 800};
  struct Case {
    std::optional<Rect> extended;
    Rect expected;
  } cases[] = {
      {Rect{7, 0, 993, 793}, {7, 0, 993, 793}},
      {Rect{0, 0, 961, 721}, {0, 0, 961, 721}},  // 39 and 79 smaller
      {Rect{0, 0, 960, 800}, window},            // 40 narrower
      {Rect{0, 0, 1000, 720}, window},           // 80 lower
      {Rect{0, 0, 1039, 800}, {0, 0, 1039, 800}},  // larger by less than 40 is fine too
      {Rect{10, 10, 10, 10}, window},
      {std::nullopt, window},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowBounds(window, c.extended), c.expected) << (c.extended ? c.extended->right : -1);
  }
}

TEST(OverlayDetection, LabelSourcesTranslateToTheirEnglishNames) {
  const struct {
    int32_t type;
    const wchar_t* english;
  } types[] = {{50000, L"Button"},    {50002, L"Checkbox"},  {50003, L"Combo box"},   {50004, L"Edit box"},
               {50005, L"Link"},      {50006, L"Images"},    {50007, L"List item"},   {50008, L"List"},
               {50009, L"Menu"},      {50011, L"Menu item"}, {50013, L"Radio button"}, {50014, L"Scrollbar"},
               {50019, L"Tab"},       {50020, L"Text"},      {50021, L"Toolbar"},     {50023, L"Tree"},
               {50024, L"Tree node"}, {50026, L"Group"},     {50030, L"Documents"},   {50032, L"Window"},
               {50033, L"Pane"},      {50036, L"Table"},     {50001, L"Element"},     {0, L"Element"}};
  // The functions return source strings, which are also the keys of the translation table, so a
  // missing table entry would fail here too. The last two types have no name of their own and
  // share the general one.
  for (const auto& t : types) EXPECT_STREQ(LookupEnglish(ControlTypeLabelSource(t.type)), t.english) << t.type;
  const struct {
    const wchar_t* class_name;
    const wchar_t* english;
  } classes[] = {{L"Chrome_RenderWidgetHostHWND", L"Web page"},
                 {L"MozillaWindowClass", L"Web page"},
                 {L"SysListView32", L"File list"},
                 {L"SysTreeView32", L"Directory tree"},
                 {L"DirectUIHWND", L"Pane"}};
  for (const auto& c : classes) EXPECT_STREQ(LookupEnglish(ClassNameLabelSource(c.class_name)), c.english);
  // Null rather than a default text lets the caller tell an unlisted class and choose a generic
  // label.
  EXPECT_EQ(ClassNameLabelSource(L"Button"), nullptr);
  EXPECT_STREQ(LookupEnglish(L"窗口"), L"Window");
  EXPECT_STREQ(LookupEnglish(L"控件"), L"Control");
}

TEST(OverlayDetection, LabelsAreCutToTheRecord) {
  DetectionResult r;
  const std::wstring long_label(100, L'x');
  SetDetectionLabel(r, long_label.c_str());
  // The record's label holds 63 characters and the terminator, so a longer one must be cut and
  // still be terminated.
  EXPECT_EQ(std::wstring(r.label), std::wstring(63, L'x'));
  SetDetectionLabel(r, nullptr);
  EXPECT_STREQ(r.label, L"");
}

// The overlay has an ordinary class here, so it can be skipped only by its id, while window 120
// has an id of its own and must be skipped by its class.
TEST(OverlayDetection, WindowUnderPressSkipsTheProgramsAndTheDesktop) {
  FakeHost host;
  host.Add(kOverlay, {kDesktop, L"Whatever", kScreen});
  host.Add(120, {kDesktop, L"QUILLET_TRAY", kScreen});
  host.Add(121, {kDesktop, L"QUILLET_PIN", {0, 0, 300, 300}});  // a pin can be framed by a click
  host.Add(122, {kDesktop, L"Empty", {50, 50, 50, 400}});
  // Pins are accepted here, whereas in detection a window of the program's own classes is passed
  // over.
  EXPECT_EQ(WindowUnderPress(host, {100, 100}, kOverlay, kTray), 121u);
  EXPECT_EQ(WindowUnderPress(host, {400, 400}, kOverlay, kTray), 0u);
  host.Add(123, {kDesktop, L"WorkerW", kScreen});
  host.Add(124, {kDesktop, L"Editor", {350, 350, 900, 900}});
  EXPECT_EQ(WindowUnderPress(host, {400, 400}, kOverlay, kTray), 124u);
}

TEST(OverlayDetection, ClickFramesTheCandidateAtTheWheelLevel) {
  FakeHost host;
  host.Add(20, {kDesktop, L"Chrome_WidgetWin_1", {0, 0, 1200, 900}});
  host.Add(21, {20, L"Chrome_RenderWidgetHostHWND", {0, 80, 1200, 900}});
  // The element lies inside the page, which lies inside the browser window, giving three
  // candidates at levels 0, 1 and 2.
  host.element = UiaElementInfo{{100, 200, 500, 260}, 50000, L""};
  DetectionUiState ui;
  const Detection d = Detect(host, {300, 230}, true);
  ApplyQuickDetection(ui, d.result, d.found);
  EXPECT_EQ(FrameFromRelease(false, {300, 230}, {300, 230}, CurrentCandidateRect(ui), std::nullopt, kScreen),
            (Rect{100, 200, 500, 260}));
  // Two notches of 120 raise the level from 0 to 2, the whole window.
  for (int notch = 0; notch < 2; ++notch) ui.level = WheelLevel(ui.level, WheelNotch(120), ui.current.count);
  EXPECT_EQ(FrameFromRelease(false, {300, 230}, {300, 230}, CurrentCandidateRect(ui), std::nullopt, kScreen),
            (Rect{0, 0, 1200, 900}));
}

// A press frames what is under it. Framed on A, moves detect nothing; and a hover move that the
// rate limit skipped leaves the candidate of an earlier point. A press away from the point the
// candidate was detected at is detected again, so it frames B rather than A once more.
TEST(OverlayDetection, APressAwayFromTheLastDetectedPointIsDetectedAgain) {
  FakeHost host;
  host.Add(30, {kDesktop, L"A", {200, 200, 600, 500}});
  host.Add(31, {kDesktop, L"B", {1100, 250, 1400, 450}});
  const Rect a{200, 200, 600, 500}, b{1100, 250, 1400, 450};
  DetectionUiState ui;
  // Stands for a mouse move or, when forced, a press. A refused request returns before detection
  // and leaves the earlier candidate in place, which is the situation under test.
  auto ask = [&](uint64_t now, Point p, bool forced) {
    if (!BeginDetectionRequest(ui, now, p, forced)) return;
    const Detection d = Detect(host, p, false);
    ApplyQuickDetection(ui, d.result, d.found);
  };
  auto click = [&](uint64_t now, Point p) {
    // The check comes before the frame is read, since CurrentCandidateRect would otherwise return
    // the candidate of the last detected point.
    if (PressNeedsDetection(ui, p)) ask(now, p, true);
    return FrameFromRelease(false, p, p, CurrentCandidateRect(ui), std::nullopt, kScreen);
  };

  ask(1'000, {400, 350}, false);
  EXPECT_FALSE(PressNeedsDetection(ui, {402, 350})) << "the hover's candidate answers a press where it was asked";
  // The press is 2 pixels from the point last asked about, so the hover's candidate is used
  // without another detection.
  EXPECT_EQ(click(1'100, {402, 350}), a);
  ASSERT_EQ(CurrentCandidateRect(ui), a) << "framed: no move detects, the candidate is A's";
  EXPECT_EQ(click(3'000, {1250, 350}), b);

  // Hovering from A onto B faster than the rate limit, then pressing at once.
  ClearDetectionState(ui);
  ask(5'000, {400, 350}, false);
  // Comes 30 ms after the last request, so it is skipped. The state must keep (400, 350) as the
  // last point, or the press below would look already answered.
  ask(5'030, {1250, 350}, false);  // too soon: skipped
  ASSERT_EQ(CurrentCandidateRect(ui), a);
  EXPECT_EQ(click(5'040, {1250, 350}), b);

  // Nothing under the press: nothing framed, not the last window.
  EXPECT_FALSE(click(6'000, {800, 800}).has_value());

  struct Case {
    Point press;
    bool needs;
  } cases[] = {{{1253, 347}, false}, {{1254, 350}, true}, {{1250, 346}, true}};
  // Forced, so (1250, 350) becomes the reference point whatever the timing. An offset of 3 pixels
  // on both axes is still covered by that answer; 4 on one axis is not.
  ask(7'000, {1250, 350}, true);
  for (const Case& c : cases) EXPECT_EQ(PressNeedsDetection(ui, c.press), c.needs) << c.press.x << "," << c.press.y;
  EXPECT_TRUE(PressNeedsDetection(DetectionUiState{}, {1250, 350})) << "never asked";
}

// An unforced request needs 60 ms since the last one sent and a move of more than 1 pixel. The
// steps share one state, so their order matters: those that are refused must leave the stored time
// and point alone.
TEST(OverlayDetection, RequestsAreRateLimited) {
  DetectionUiState ui;
  EXPECT_TRUE(BeginDetectionRequest(ui, 5'000, {100, 100}, false));  // the first one always goes
  struct Step {
    uint64_t now;
    Point p;
    bool forced;
    bool sent;
  } steps[] = {
      {5'059, {200, 200}, false, false},  // 59 ms later
      {5'060, {101, 99}, false, false},   // 1-pixel jitter
      {5'060, {102, 100}, false, true},
      {5'061, {102, 100}, true, true},    // forced goes through anything
      {5'200, {103, 101}, false, false},  // measured from the last sent request
  };
  for (const auto& s : steps) EXPECT_EQ(BeginDetectionRequest(ui, s.now, s.p, s.forced), s.sent) << s.now;
  // The refused step at (103, 101) has not moved the reference. If it had, slow creeping by single
  // pixels would never trigger a detection.
  EXPECT_EQ(ui.last_request_point, (Point{102, 100}));
  ClearDetectionState(ui);
  // The same point would count as jitter, so this passes because the state was cleared.
  EXPECT_TRUE(BeginDetectionRequest(ui, 5'201, {102, 100}, false));
}

namespace {
DetectionResult Result(WindowId top, std::vector<Rect> rects, const wchar_t* label) {
  DetectionResult r;
  // Runs the rectangles through the real collector, so count and kinds are set as in a detection.
  // They must be given from the innermost outward.
  CandidateCollector collector(kScreen);
  for (const Rect& rect : rects) collector.Add(rect);
  collector.WriteTo(r);
  r.top_level = top;
  SetDetectionLabel(r, label);
  return r;
}
}  // namespace

TEST(OverlayDetection, LevelSurvivesRefinementsOfTheSameWindow) {
  DetectionUiState ui;
  EXPECT_TRUE(ApplyQuickDetection(ui, Result(7, {{10, 10, 50, 50}, {0, 0, 100, 100}, {0, 0, 500, 500}}, L"A"), true));
  ui.level = 2;
  // The innermost rectangle has changed, but the selected one at level 2 is still {0, 0, 500,
  // 500}. The return value speaks of the selected rectangle, so it is false even though the label
  // is new.
  EXPECT_FALSE(ApplyQuickDetection(ui, Result(7, {{20, 20, 60, 60}, {0, 0, 100, 100}, {0, 0, 500, 500}}, L"B"), true));
  EXPECT_EQ(ui.level, 2);
  EXPECT_STREQ(ui.label, L"B");
  // Same window, fewer candidates: back to the innermost.
  EXPECT_TRUE(ApplyQuickDetection(ui, Result(7, {{20, 20, 60, 60}, {0, 0, 100, 100}}, L"B"), true));
  EXPECT_EQ(ui.level, 0);
  ui.level = 1;
  // The rectangles are the same as before, so the different top-level window alone resets the
  // level.
  EXPECT_TRUE(ApplyQuickDetection(ui, Result(8, {{20, 20, 60, 60}, {0, 0, 100, 100}}, L"C"), true));
  EXPECT_EQ(ui.level, 0);  // another window
  EXPECT_TRUE(ApplyQuickDetection(ui, DetectionResult{}, false));
  EXPECT_FALSE(ui.has_candidates);
  EXPECT_EQ(CurrentCandidateRect(ui), Rect{});
  EXPECT_STREQ(ui.label, L"");
  // A level out of range (set from outside) is clamped when read.
  ApplyQuickDetection(ui, Result(8, {{20, 20, 60, 60}, {0, 0, 100, 100}}, L"C"), true);
  ui.level = 9;
  // With two candidates 9 is read as level 1, and -3 further down as level 0.
  EXPECT_EQ(CurrentCandidateRect(ui), (Rect{0, 0, 100, 100}));
  ui.level = -3;
  EXPECT_EQ(CurrentCandidateRect(ui), (Rect{20, 20, 60, 60}));
}

TEST(OverlayDetection, WorkerAnswersAreAdoptedOnlyWhenCurrent) {
  // The order is post, take, work, finish. Each post raises the sequence and the job carries the
  // number it was taken with, so Finish can tell whether a newer request has arrived in the
  // meantime.
  DetectionChannel channel;
  PostDetectionRequest(channel, {300, 300}, kOverlay);
  DetectionJob job = TakeDetectionRequest(channel);
  EXPECT_FALSE(DetectionWorkerIdle(channel));
  // A newer request arrives while the worker runs: its answer is not stored.
  PostDetectionRequest(channel, {340, 300}, kOverlay);
  // The job has number 1 while the channel is already at 2, so this answer is dropped although it
  // succeeded.
  FinishDetectionJob(channel, job, Result(7, {{10, 10, 50, 50}}, L"Old"), true);
  EXPECT_EQ(channel.result_sequence, 0u);
  EXPECT_FALSE(DetectionWorkerIdle(channel));  // still pending
  job = TakeDetectionRequest(channel);
  EXPECT_EQ(job.point, (Point{340, 300}));
  FinishDetectionJob(channel, job, Result(7, {{12, 12, 50, 50}}, L"New"), false);  // failed: not stored
  EXPECT_EQ(channel.result_sequence, 0u);
  PostDetectionRequest(channel, {341, 300}, kOverlay);
  job = TakeDetectionRequest(channel);
  FinishDetectionJob(channel, job, Result(7, {{14, 14, 50, 50}, {0, 0, 500, 500}}, L"Button"), true);
  // The number of the third post. The two earlier answers were dropped, one as outdated and one as
  // failed.
  EXPECT_EQ(channel.result_sequence, 3u);
  EXPECT_TRUE(DetectionWorkerIdle(channel));

  // Copied out of the channel so that each case can change the latest number without touching the
  // others.
  const WorkerAnswer answer{channel.result, channel.result_sequence, channel.result_point, channel.sequence};
  struct Case {
    const char* name;
    bool hovering;
    uint32_t message;
    uint32_t latest;
    Point cursor;
    bool adopted;
  } cases[] = {
      {"current", true, 3, 3, {344, 297}, true},
      {"cursor moved 4 pixels", true, 3, 3, {345, 300}, false},
      {"older message", true, 2, 3, {341, 300}, false},
      {"newer request since", true, 3, 4, {341, 300}, false},
      {"framing or pressing", false, 3, 3, {341, 300}, false},
  };
  // Each rejected case breaks one condition: the cursor within 3 pixels of the asked point (341,
  // 300), the message number, the latest number, or hovering.
  for (const auto& c : cases) {
    DetectionUiState ui;
    ApplyQuickDetection(ui, Result(7, {{10, 10, 50, 50}, {0, 0, 500, 500}}, L"Control"), true);
    ui.level = 1;
    WorkerAnswer a = answer;
    a.latest_sequence = c.latest;
    const bool changed = AdoptWorkerDetection(ui, c.hovering, c.message, a, c.cursor);
    // Adoption is read from the label, since the return value is false in every case here: the
    // outer rectangle at level 1 is the same in both results.
    EXPECT_EQ(std::wstring(ui.label) == L"Button", c.adopted) << c.name;
    EXPECT_FALSE(changed) << c.name;  // the level stays on the unchanged outer window
    EXPECT_EQ(ui.level, 1) << c.name;
  }
  DetectionUiState ui;
  ApplyQuickDetection(ui, Result(7, {{10, 10, 50, 50}, {0, 0, 500, 500}}, L"Control"), true);
  // At level 0 the selected rectangle goes from {10, 10, 50, 50} to {14, 14, 50, 50}, so the same
  // answer now reports a change.
  EXPECT_TRUE(AdoptWorkerDetection(ui, true, 3, answer, {341, 300}));  // innermost changed: repaint
  EXPECT_EQ(CurrentCandidateRect(ui), (Rect{14, 14, 50, 50}));
}

// Capture is taken for one combination of the three inputs and released for one. The other lines
// each flip a single input of it, so each input is shown to matter.
TEST(OverlayDetection, MouseCaptureBookkeeping) {
  EXPECT_TRUE(ShouldCaptureForDetection(true, false, false));
  EXPECT_FALSE(ShouldCaptureForDetection(true, true, false));
  EXPECT_FALSE(ShouldCaptureForDetection(true, false, true));
  EXPECT_FALSE(ShouldCaptureForDetection(false, false, false));
  EXPECT_TRUE(ShouldReleaseDetectionCapture(true, true, true));
  EXPECT_FALSE(ShouldReleaseDetectionCapture(false, true, true));
  EXPECT_FALSE(ShouldReleaseDetectionCapture(true, false, true));
  EXPECT_FALSE(ShouldReleaseDetectionCapture(true, true, false));
}
