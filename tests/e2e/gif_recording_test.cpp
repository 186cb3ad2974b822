// GIF recording as a user makes one: F2, pick a region over a window that animates known
// pictures, record with the mouse resting inside, stop, and find the file in the save folder.
// The file is decoded afterwards by giflib and ImageMagick (GifRecordingFile.*, a native check).
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/driver.h"
#include "tests/e2e/gif_animation.h"
#include "tests/e2e/pins_support.h"

using namespace driver;
namespace fs = std::filesystem;

namespace {

constexpr int kWindowX = 150, kWindowY = 0, kWindowW = 700, kWindowH = 1080;
// Taller than the screen leaves room for the pill: it sits inside at the region's bottom.
constexpr RECT kRegion{160, 10, 760, 1060};
constexpr POINT kCursor{400, 300};

// A borderless window that shows picture k of the animation, a new one every 250 ms.
class AnimatedWindow : public DriverWindow {
 public:
  AnimatedWindow() { Launch(); }
  ~AnimatedWindow() override = default;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<AnimatedWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
      case WM_TIMER: {
        int k = static_cast<int>((GetTickCount() - self->start_) / gif_animation::kPictureMs) & 0xFF;
        if (k != self->shown_) {
          self->shown_ = k;
          InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
      }
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        const int k = self->shown_;
        PaintColours(dc, kWindowW, kWindowH, [k](int x, int y) { return gif_animation::Colour(x, y, k); });
        EndPaint(window, &paint);
        return 0;
      }
      case WM_ERASEBKGND:
        return 1;
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
  HWND Create() override {
    start_ = GetTickCount();
    HWND w = CreatePopup(L"DRIVER_ANIMATION", L"Animation", Proc,
                         RECT{kWindowX, kWindowY, kWindowX + kWindowW, kWindowY + kWindowH});
    if (w != nullptr) SetTimer(w, 1, 20, nullptr);
    return w;
  }
  DWORD start_ = 0;
  int shown_ = 0;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out.push_back(static_cast<char>(c));
  return out;
}

class GifRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FindWindowsOfClass(L"QUILLET_TRAY").empty());
    DeleteQuilletSettings();
    SetDword(kQuilletKey, L"ShowedTrayHint", 1);
    scratch_ = fs::path(TempFolder()) / ("quillet-gif-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
    SetText(kQuilletKey, L"SaveDir", scratch_.wstring());
    // The file manager of these scenarios is the recorder, named by "RevealTemplate".
    const std::wstring exe = QuilletExePath();
    recorder_ = exe.substr(0, exe.rfind(L'\\')) + L"\\reveal_recorder.exe";
    record_ = scratch_ / "revealed.txt";
    SetEnvironmentVariableW(L"QUILLET_RECORD_FILE", record_.c_str());
    SetText(kTemplateKey, L"RevealTemplate", L"\"" + recorder_ + L"\" --select \"{file}\"");
    log_ = fs::path(TempFolder()) / "quillet_rec.log";
    fs::remove(log_);
    ASSERT_TRUE(quillet_.Start());
    ASSERT_NE(quillet_.WaitForTrayWindow(), nullptr);
    WaitUntil([] { return !HotkeyIsFree(0, VK_F2); });
  }
  void TearDown() override {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kTemplateKey, L"RevealTemplate");
    SetEnvironmentVariableW(L"QUILLET_RECORD_FILE", nullptr);
    DeleteQuilletSettings();
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }

  HWND Find(const wchar_t* class_name) const {
    for (HWND w : FindWindowsOfClass(class_name, quillet_.pid()))
      if (IsWindowVisible(w)) return w;
    return nullptr;
  }
  // The pill's window lives from the recording's start to the end of its save. Over the region
  // it is hidden during each grab, so whether it shows says nothing at a given moment.
  bool RecordingPillExists() const { return !FindWindowsOfClass(L"QUILLET_RECPILL", quillet_.pid()).empty(); }
  HWND OpenPick() {
    quillet_.PostHotkey(1002);
    HWND pick = nullptr;
    if (!WaitUntil([&] { return (pick = Find(L"QUILLET_REGIONPICK")) != nullptr; })) return nullptr;
    WaitUntil([&] { return GetForegroundWindow() == pick; });
    return pick;
  }
  // The pick shows the dragged region as framed (its published size and place) before Enter.
  static bool Framed(HWND pick, const RECT& region) {
    const auto packed = [](LONG low, LONG high) { return reinterpret_cast<HANDLE>(uintptr_t(low | (high << 16))); };
    return WindowProperty(pick, L"QLB_SEL") == packed(region.right - region.left, region.bottom - region.top) &&
           WindowProperty(pick, L"QLB_SELXY") == packed(region.left, region.top);
  }
  // Enter confirms the framed region once the pick holds the keyboard. A window manager that
  // lags behind on a busy machine can still hand the focus to a window mapped before the pick
  // (the tray icon's, the animation) after the pick took it: the key then reaches that window.
  // Only then is the pick brought forward again and Enter pressed once more. A pick that kept
  // the keyboard and stayed open fails, and so does one that lost it to a window of Quillet's.
  bool ConfirmWithEnter(HWND pick) const {
    for (int press = 0; press < 3; ++press) {
      DWORD asked = 0;
      const bool in_front = WaitUntil([&] {
        if (!IsWindow(pick) || GetForegroundWindow() == pick) return true;
        if (asked == 0 || GetTickCount() - asked > 500) {
          SetForegroundWindow(pick);
          asked = GetTickCount();
        }
        return false;
      });
      if (!IsWindow(pick)) return true;
      if (!in_front) return false;
      PressKey(VK_RETURN);
      HWND taker = nullptr;
      WaitUntil([&] {
        if (!IsWindow(pick)) return true;
        taker = GetForegroundWindow();
        return taker != pick;
      });
      if (!IsWindow(pick)) return true;
      DWORD taker_pid = 0;
      GetWindowThreadProcessId(taker, &taker_pid);
      if (taker == pick || taker_pid == quillet_.pid()) return false;
    }
    return false;
  }
  // F2, a drag over the region and Enter: the recording runs with its pill.
  HWND StartRecording(const RECT& region = kRegion) {
    HWND pick = OpenPick();
    if (pick == nullptr) return nullptr;
    Drag(region.left, region.top, region.right, region.bottom);
    if (!WaitUntil([&] { return Framed(pick, region); })) return nullptr;
    MoveMouse(kCursor.x, kCursor.y);  // where it rests from the first grab on
    if (!ConfirmWithEnter(pick)) return nullptr;
    HWND pill = nullptr;
    if (!WaitUntil([&] { return (pill = Find(L"QUILLET_RECPILL")) != nullptr; })) return nullptr;
    return pill;
  }
  // Lets the recording run for a while (the first grab comes at once, then one per 100 ms).
  static void LetItRecord(DWORD ms) {
    const DWORD started = GetTickCount();
    WaitUntil([&] { return GetTickCount() - started > ms; });
  }
  std::string LogText() const {
    std::error_code error;
    return fs::exists(log_, error) ? ReadText(log_) : "";
  }
  static fs::path PicturesPath() {
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_MYPICTURES, nullptr, SHGFP_TYPE_CURRENT, path);
    return fs::path(path);
  }
  static std::vector<fs::path> GifsIn(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
      if (entry.path().extension() == ".gif") found.push_back(entry.path());
    return found;
  }
  static std::vector<fs::path> NewGifs(const fs::path& folder, const std::vector<fs::path>& before) {
    std::vector<fs::path> added;
    for (const fs::path& p : GifsIn(folder))
      if (std::find(before.begin(), before.end(), p) == before.end()) added.push_back(p);
    return added;
  }
  std::vector<fs::path> Gifs() const { return GifsIn(scratch_); }
  bool WaitForGif(fs::path& gif) {
    return WaitUntil([&] {
      std::vector<fs::path> gifs = Gifs();
      if (gifs.size() != 1 || RecordingPillExists()) return false;
      gif = gifs[0];
      return true;
    }, 30000);
  }
  std::string Revealed() {
    std::string text;
    WaitUntil([&] {
      std::error_code error;
      if (!fs::exists(record_, error)) return false;
      std::string raw = ReadText(record_);
      text.clear();
      for (size_t i = 0; i + 1 < raw.size(); i += 2) text.push_back(raw[i]);
      return true;
    });
    return text;
  }

  // Quillet started again after a scenario's step ended it.
  bool Restart() {
    if (!quillet_.Start() || quillet_.WaitForTrayWindow() == nullptr) return false;
    return WaitUntil([] { return !HotkeyIsFree(0, VK_F2); });
  }
  // A clipboard pin (Alt+F1) beside the recorded region.
  HWND PinBesideTheRegion() {
    if (!pins_support::PutClipboardDib(60, 40, 0x3080C0) || !RestMouseAt(1500, 700)) return nullptr;
    const size_t before = pins_support::PinWindows(quillet_.pid()).size();
    quillet_.PostHotkey(1003);
    std::vector<HWND> pins;
    const bool pinned = WaitUntil([&] { return (pins = pins_support::PinWindows(quillet_.pid())).size() == before + 1; });
    if (!pinned) return nullptr;
    return pins.front();
  }
  // The one GIF of the save folder decodes (Windows' own decoder) to the region's size.
  bool OneGifOfTheRegion(const RECT& region) const {
    const std::vector<fs::path> gifs = Gifs();
    int w = 0, h = 0;
    return gifs.size() == 1 && DecodePng(gifs[0].wstring(), w, h).has_value() && w == region.right - region.left &&
           h == region.bottom - region.top;
  }

  static constexpr wchar_t kTemplateKey[] = L"Software\\Palvisto";
  QuilletProcess quillet_;
  fs::path scratch_, record_, log_;
  std::wstring recorder_;
};

}  // namespace

TEST_F(GifRecording, F2PicksARegionRecordsItWithThePillAndTheFrameAndF2SavesAndRevealsTheFile) {
  AnimatedWindow window;
  ASSERT_TRUE(window.WaitShown());
  HWND pill = StartRecording();
  ASSERT_NE(pill, nullptr);
  // The pill has no room below or above the region: it sits inside at its bottom, and the
  // green frame outlines the region on the live desktop.
  RECT pill_rect{};
  GetWindowRect(pill, &pill_rect);
  EXPECT_EQ(pill_rect.left, kRegion.left);
  EXPECT_EQ(pill_rect.top, kRegion.bottom - 50);
  EXPECT_EQ(pill_rect.right - pill_rect.left, 340);
  EXPECT_EQ(pill_rect.bottom - pill_rect.top, 40);
  EXPECT_TRUE(WaitUntil([&] { return FindWindowsOfClass(L"QUILLET_REGIONFRAME", quillet_.pid()).size() == 4; }));
  SaveScreenshot(L"gif_recording_pill_and_frame");
  LetItRecord(3 * gif_animation::kPictureMs);  // three pictures of the animation go by
  quillet_.PostHotkey(1002);

  fs::path gif;
  ASSERT_TRUE(WaitForGif(gif));
  EXPECT_TRUE(std::regex_match(gif.filename().string(), std::regex(R"(Quillet_\d{8}_\d{6}\.gif)")))
      << gif.filename();
  EXPECT_NE(Revealed().find(Narrow(gif.wstring())), std::string::npos) << "handed to the file manager";
  EXPECT_TRUE(FindWindowsOfClass(L"QUILLET_REGIONFRAME", quillet_.pid()).empty());

  const std::string log = ReadText(log_);
  std::smatch started_line;
  ASSERT_TRUE(std::regex_search(log, started_line,
                                std::regex(R"(SaveGifToDisk frames=(\d+) fw=600 fh=1050 fps=10 started)")))
      << log;
  EXPECT_GE(std::stoi(started_line[1]), 5);
  EXPECT_NE(log.find("SaveGifToDisk palette="), std::string::npos);
  EXPECT_NE(log.find("SaveGifToDisk WriteGif -> 1, path=" + Narrow(gif.wstring())), std::string::npos) << log;

  // For the decoder check: the file, and where the window's pictures and the cursor are in it.
  const fs::path out = fs::path(ArtifactsFolder()) / "gif_recording";
  fs::create_directories(out);
  fs::copy_file(gif, out / "recording.gif", fs::copy_options::overwrite_existing);
  std::ofstream(out / "recording.txt") << (kRegion.left - kWindowX) << ' ' << (kRegion.top - kWindowY) << ' '
                                       << (kCursor.x - kRegion.left) << ' ' << (kCursor.y - kRegion.top) << '\n';
}

TEST_F(GifRecording, F2DuringThePickCancelsItWithoutAFileAndTheNextF2PicksAgain) {
  ASSERT_NE(OpenPick(), nullptr);
  quillet_.PostHotkey(1002);
  EXPECT_TRUE(WaitUntil([&] { return Find(L"QUILLET_REGIONPICK") == nullptr; }));
  EXPECT_FALSE(RecordingPillExists());
  ASSERT_NE(OpenPick(), nullptr) << "the recorder is free again";
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(WaitUntil([&] { return Find(L"QUILLET_REGIONPICK") == nullptr; }));
  EXPECT_TRUE(Gifs().empty());
  std::error_code error;
  EXPECT_FALSE(fs::exists(log_, error) && ReadText(log_).find("SaveGifToDisk") != std::string::npos);
}

TEST_F(GifRecording, TheTrayCommandStopsARunningRecording) {
  AnimatedWindow window;
  ASSERT_TRUE(window.WaitShown());
  ASSERT_NE(StartRecording(), nullptr);
  LetItRecord(300);
  // The tray menu's "Record GIF (F2)", the second entry, chosen with the keys.
  constexpr UINT kTrayCallback = WM_APP + 1;
  auto menu = [] {
    for (HWND m : FindWindowsOfClass(L"#32768"))
      if (IsWindowVisible(m)) return m;
    return HWND{};
  };
  bool chosen = false;
  for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
    PostMessageW(quillet_.tray(), kTrayCallback, 1, WM_RBUTTONUP);
    // Keys reach the menu once the program has the keyboard focus.
    if (WaitUntil([&] { return menu() != nullptr; }, 3000) && WaitUntil([&] {
          DWORD pid = 0;
          GetWindowThreadProcessId(GetForegroundWindow(), &pid);
          return pid == quillet_.pid();
        }, 3000)) {
      PressKey(VK_DOWN);
      PressKey(VK_DOWN);
      PressKey(VK_RETURN);
      chosen = WaitUntil([&] { return !Gifs().empty() || !RecordingPillExists(); }, 3000);
    }
    if (!chosen) PostMessageW(quillet_.tray(), WM_CANCELMODE, 0, 0);
  }
  ASSERT_TRUE(chosen);
  fs::path gif;
  EXPECT_TRUE(WaitForGif(gif));
}

// A save folder that is gone (its parent too) cannot take the file: the recording goes into
// the Pictures folder instead, is handed to the file manager there, and the balloon names it.
TEST_F(GifRecording, ASaveFolderThatIsGoneGivesWayToPicturesAndTheBalloonNamesTheFile) {
  const fs::path gone = scratch_ / "gone" / "shots";
  SetText(kQuilletKey, L"SaveDir", gone.wstring());
  const fs::path pictures = PicturesPath();
  const std::vector<fs::path> before = GifsIn(pictures);
  AnimatedWindow window;
  ASSERT_TRUE(window.WaitShown());
  ASSERT_NE(StartRecording(), nullptr);
  LetItRecord(300);
  quillet_.PostHotkey(1002);
  std::string log;
  ASSERT_TRUE(WaitUntil([&] { return (log = LogText()).find("Balloon ") != std::string::npos; }, 30000)) << log;
  EXPECT_NE(log.find("SaveGifToDisk WriteGif -> 0, path=" + Narrow(gone.wstring()) + "\\Quillet_"), std::string::npos)
      << log;
  std::vector<fs::path> added = NewGifs(pictures, before);
  ASSERT_EQ(added.size(), 1u) << log;
  const std::string path = Narrow(added[0].wstring());
  EXPECT_NE(log.find("SaveGifToDisk WriteGif -> 1, path=" + path), std::string::npos) << log;
  EXPECT_NE(log.find(": The save folder could not be written; saved as: " + path), std::string::npos) << log;
  EXPECT_NE(Revealed().find(path), std::string::npos) << "handed to the file manager";
  EXPECT_FALSE(fs::exists(gone));
  std::error_code ignored;
  fs::remove(added[0], ignored);
}

// The memory limit stops the recording (a small one through the test hook): the balloon says
// "saved" when the file exists, and when neither folder could take it, that it was not saved,
// naming the file it tried.
TEST_F(GifRecording, TheMemoryLimitSaysSavedOnlyWhenTheFileExists) {
  quillet_.PostQuit();
  ASSERT_TRUE(quillet_.WaitForExit().has_value());
  SetEnvironmentVariableW(L"QUILLET_TEST_HOOKS", L"1");
  SetEnvironmentVariableW(L"QUILLET_TEST_RECORDING_CAP", L"12000000");  // four or five grabs of the region
  ASSERT_TRUE(quillet_.Start());
  ASSERT_NE(quillet_.WaitForTrayWindow(), nullptr);
  WaitUntil([] { return !HotkeyIsFree(0, VK_F2); });
  AnimatedWindow window;
  ASSERT_TRUE(window.WaitShown());

  ASSERT_NE(StartRecording(), nullptr);  // stops by itself
  fs::path gif;
  ASSERT_TRUE(WaitForGif(gif));
  std::string log;
  ASSERT_TRUE(WaitUntil([&] { return (log = LogText()).find("Balloon ") != std::string::npos; })) << log;
  EXPECT_NE(log.find("RecordGif memory limit: stopped after"), std::string::npos) << log;
  EXPECT_NE(log.find("Balloon Recording limit reached: The recording reached its memory limit, so it was stopped "
                     "and saved."),
            std::string::npos)
      << log;

  // Neither the save folder (gone) nor the Pictures folder takes it: there, every name the
  // recording could get in the next minute and a half is taken by a folder.
  const fs::path pictures = PicturesPath();
  std::vector<fs::path> blockers;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
  for (int second = 0; second < 90; ++second, t.QuadPart += 10000000ull) {
    FILETIME utc{t.LowPart, t.HighPart}, local{};
    SYSTEMTIME st{};
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToSystemTime(&local, &st);
    wchar_t name[64];
    swprintf(name, 64, L"Quillet_%04d%02d%02d_%02d%02d%02d.gif", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
             st.wSecond);
    blockers.push_back(pictures / name);
    fs::create_directories(blockers.back());
  }
  SetText(kQuilletKey, L"SaveDir", (scratch_ / "gone" / "shots").wstring());
  fs::remove(log_);
  ASSERT_NE(StartRecording(), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return (log = LogText()).find("Balloon ") != std::string::npos; }, 30000)) << log;
  SetEnvironmentVariableW(L"QUILLET_TEST_RECORDING_CAP", nullptr);
  SetEnvironmentVariableW(L"QUILLET_TEST_HOOKS", nullptr);
  std::error_code ignored;
  for (const fs::path& b : blockers) fs::remove(b, ignored);
  EXPECT_EQ(log.find("stopped and saved"), std::string::npos) << log;
  const std::string tried = Narrow(pictures.wstring()) + "\\Quillet_";
  EXPECT_NE(log.find("SaveGifToDisk WriteGif -> 0, path=" + tried), std::string::npos) << log;
  EXPECT_NE(log.find("Balloon Recording limit reached: The recording reached its memory limit, so it was stopped, "
                     "but it could not be saved: " + tried),
            std::string::npos)
      << log;
  EXPECT_EQ(Gifs().size(), 1u) << "only the first recording's file";
}

TEST_F(GifRecording, AClickOnThePillBelowTheRegionStopsAndSaves) {
  AnimatedWindow window;
  ASSERT_TRUE(window.WaitShown());
  HWND pill = StartRecording(RECT{160, 10, 760, 500});
  ASSERT_NE(pill, nullptr);
  RECT at{};
  GetWindowRect(pill, &at);
  EXPECT_EQ(at.left, 160);
  EXPECT_EQ(at.top, 510) << "10 pixels below the region";
  LetItRecord(300);
  MoveMouse((at.left + at.right) / 2, (at.top + at.bottom) / 2);
  MouseButton(true, true);
  MouseButton(true, false);
  fs::path gif;
  EXPECT_TRUE(WaitForGif(gif));
  EXPECT_NE(GetForegroundWindow(), pill) << "the pill never takes the focus";
}

// A recording records whatever the user does meanwhile: F1 opens a capture over it and Alt+F1
// pins the clipboard; F2 still ends the recording, which is saved.
TEST_F(GifRecording, F1AndAltF1DuringARecordingStartAndF2StillEndsIt) {
  AnimatedWindow window;
  ASSERT_TRUE(window.WaitShown());
  ASSERT_NE(StartRecording(), nullptr);
  LetItRecord(300);

  quillet_.PostHotkey(1001);
  HWND overlay = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (overlay = Find(L"QUILLET_OVERLAY")) != nullptr; })) << "F1 opens a capture";
  EXPECT_TRUE(RecordingPillExists()) << "and the recording goes on";
  PostMessageW(overlay, WM_COMMAND, 103, 0);  // the toolbar's close
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(overlay); }));

  EXPECT_NE(PinBesideTheRegion(), nullptr) << "Alt+F1 pins the clipboard";
  EXPECT_TRUE(RecordingPillExists());
  EXPECT_TRUE(Gifs().empty()) << "still recording";

  quillet_.PostHotkey(1002);
  fs::path gif;
  EXPECT_TRUE(WaitForGif(gif));
  EXPECT_TRUE(OneGifOfTheRegion(kRegion));
  quillet_.PostQuit();
  EXPECT_TRUE(quillet_.WaitForExit().has_value());
  pins_support::ClearPinsFolder();
}

// The installer's quit (posted to the tray window) during the pick ends the program at once.
TEST_F(GifRecording, TheInstallersQuitDuringThePickEndsTheProgramWithinTheGrace) {
  ASSERT_NE(OpenPick(), nullptr);
  ASSERT_TRUE(PostMessageW(quillet_.tray(), WM_QUIT, 0, 0));
  EXPECT_TRUE(quillet_.WaitForExit(5000).has_value());
  EXPECT_TRUE(Gifs().empty());
}

// A recording that takes long to write on the way out says so to an installer waiting for the
// program to end (the test hook makes this save last 3 s): the named event lives while the file
// is written and goes with the program, and the file is whole.
TEST_F(GifRecording, ALongSaveOnTheWayOutIsMarkedForTheInstallerUntilTheFileIsWritten) {
  quillet_.PostQuit();
  ASSERT_TRUE(quillet_.WaitForExit().has_value());
  SetEnvironmentVariableW(L"QUILLET_TEST_HOOKS", L"1");
  SetEnvironmentVariableW(L"QUILLET_TEST_GIF_SAVE_MS", L"3000");
  const bool restarted = Restart();
  SetEnvironmentVariableW(L"QUILLET_TEST_GIF_SAVE_MS", nullptr);
  SetEnvironmentVariableW(L"QUILLET_TEST_HOOKS", nullptr);
  ASSERT_TRUE(restarted);
  AnimatedWindow window;
  ASSERT_TRUE(window.WaitShown());
  ASSERT_NE(StartRecording(), nullptr);
  LetItRecord(300);
  const std::wstring marker = L"Local\\Quillet-saving-" + std::to_wstring(quillet_.pid());
  auto marked = [&] {
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, marker.c_str());
    if (event != nullptr) CloseHandle(event);
    return event != nullptr;
  };
  EXPECT_FALSE(marked()) << "nothing is being saved while it records";
  ASSERT_TRUE(PostMessageW(quillet_.tray(), WM_QUIT, 0, 0));
  EXPECT_TRUE(WaitUntil([&] { return marked() && RecordingPillExists(); }))
      << "marked while the saving pill shows";
  EXPECT_TRUE(quillet_.WaitForExit(15000).has_value());
  EXPECT_FALSE(marked());
  EXPECT_TRUE(OneGifOfTheRegion(kRegion));
}

// Every way the program is told to end during a recording: the recording is written first and
// decodes, the pins are on disk, and the program ends within 5 s (a session end ends it from
// outside once its message is answered: the file is there by then).
TEST_F(GifRecording, EveryQuitDuringARecordingSavesItAndThePinsFirst) {
  AnimatedWindow window;
  ASSERT_TRUE(window.WaitShown());
  struct Case {
    const char* name;
    bool session_end;
    std::function<bool()> quit;
  } cases[] = {
      {"the tray's Exit", false, [&] { return quillet_.PostQuit(); }},
      {"the installer's stop", false, [&] { return PostMessageW(quillet_.tray(), WM_QUIT, 0, 0) != FALSE; }},
      {"a session end", true, [&] {
         DWORD_PTR answer = 0;
         return SendMessageTimeoutW(quillet_.tray(), WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 10000, &answer) != 0;
       }},
  };
  bool first = true;
  for (const Case& c : cases) {
    pins_support::ClearPinsFolder();
    for (const fs::path& old : Gifs()) fs::remove(old);
    if (!first) {
      ASSERT_TRUE(Restart()) << c.name;
    }
    first = false;
    ASSERT_NE(PinBesideTheRegion(), nullptr) << c.name;
    ASSERT_NE(StartRecording(), nullptr) << c.name;
    LetItRecord(400);
    ASSERT_TRUE(c.quit()) << c.name;
    if (c.session_end) {
      EXPECT_TRUE(OneGifOfTheRegion(kRegion)) << c.name << ": written before the answer";
      EXPECT_NE(RunLogText().find("the session ends, the recording is saved now"), std::string::npos) << c.name;
      quillet_.PostQuit();
    }
    EXPECT_TRUE(quillet_.WaitForExit(5000).has_value()) << c.name << ": ended within 5 s";
    EXPECT_TRUE(OneGifOfTheRegion(kRegion)) << c.name;
    EXPECT_EQ(pins_support::ReadPinFiles().size(), 1u) << c.name;
  }
  pins_support::ClearPinsFolder();
}
