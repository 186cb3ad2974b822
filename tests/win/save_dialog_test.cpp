/*
 * Drives the real modal save dialog from a second thread and checks the path it gives and the
 * SaveDir setting it leaves. Ask starts ActInDialog on that thread and then blocks in AskSavePath,
 * while the actor finds the dialog, notes what it shows and presses a button. DialogUser carries
 * the orders in and the observations out, and may be read only after Ask has returned. Both the
 * settings key and the two temporary folders are set up afresh for each test.
 */
#include "output/save_dialog.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <thread>

#include "app/settings.h"
#include "app/translation.h"
#include "output/save_dialog_rules.h"
#include "output/save_folder.h"

namespace {

// What the user does in the dialog, and what the dialog showed before that.
struct DialogUser {
  std::wstring typed_name;  // empty: accept the name the dialog offers
  bool cancel = false;
  // Stays false when the name field never appeared; the fields below then keep their empty
  // defaults.
  bool found = false;
  std::wstring title;
  std::wstring offered_name;
  std::wstring first_filter;
  int filter_count = 0;
};

// Gives the first visible top-level window of the thread with the system dialog class, or null.
// Skipping hidden windows keeps the actor from using a dialog that is still being built.
HWND FindDialog(DWORD thread) {
  HWND found = nullptr;
  EnumThreadWindows(
      thread,
      [](HWND window, LPARAM out) -> BOOL {
        // A longer class name is cut to 15 characters, which cannot turn it into the short name
        // compared here.
        wchar_t class_name[16] = {};
        GetClassNameW(window, class_name, 16);
        if (std::wstring(class_name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

std::wstring TextOf(HWND window) {
  wchar_t text[512] = {};
  SendMessageW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text));
  return text;
}

// Runs on a second thread while the dialog is modal on `dialog_thread`.
void ActInDialog(DWORD dialog_thread, DialogUser& user) {
  HWND dialog = nullptr;
  HWND name_edit = nullptr;
  // Waits for the name field and not just the dialog, since the window can be found before its
  // controls are. The limit is 750 rounds of 20 ms, about 15 seconds of sleep.
  for (int waited = 0; waited < 15000 && name_edit == nullptr; waited += 20) {
    Sleep(20);
    dialog = FindDialog(dialog_thread);
    if (dialog == nullptr) continue;
    HWND name_box = FindWindowExW(GetDlgItem(dialog, 0x47C), nullptr, L"ComboBox", nullptr);
    name_edit = FindWindowExW(name_box, nullptr, L"Edit", nullptr);
  }
  // Without this click a dialog that lacks the expected field would stay open, and AskSavePath
  // would never return to the test.
  if (name_edit == nullptr) {
    if (dialog != nullptr) SendMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    return;
  }
  user.found = true;
  user.title = TextOf(dialog);
  user.offered_name = TextOf(name_edit);
  HWND filters = GetDlgItem(dialog, 0x470);
  user.filter_count = static_cast<int>(SendMessageW(filters, CB_GETCOUNT, 0, 0));
  wchar_t first[128] = {};
  // The length excludes the terminator, so at most 127 characters are fetched into the 128
  // available.
  if (SendMessageW(filters, CB_GETLBTEXTLEN, 0, 0) < LRESULT(std::size(first)))
    SendMessageW(filters, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
  user.first_filter = first;
  if (user.cancel) {
    SendMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    return;
  }
  if (!user.typed_name.empty())
    SendMessageW(name_edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(user.typed_name.c_str()));
  SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

std::wstring NowName() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return DefaultSaveFileName({now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond});
}

class SaveDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKeyPath);
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    first_ = std::wstring(temp) + L"QuilletSaveFirst";
    second_ = std::wstring(temp) + L"QuilletSaveSecond";
    CreateDirectoryW(first_.c_str(), nullptr);
    CreateDirectoryW(second_.c_str(), nullptr);
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKeyPath);
    RemoveDirectoryW(first_.c_str());
    RemoveDirectoryW(second_.c_str());
  }

  // Shows the dialog with `user` acting in it; the result and the path it gave.
  bool Ask(DialogUser& user, std::wstring& path) {
    // Taken here because inside the lambda the call would give the actor's own id, and the
    // dialog's windows belong to this thread.
    const DWORD this_thread = GetCurrentThreadId();
    std::thread actor([&] { ActInDialog(this_thread, user); });
    const bool chosen = AskSavePath(nullptr, path);
    // The join makes the actor's writes to `user` complete before the test reads them.
    actor.join();
    return chosen;
  }

  std::wstring first_;
  std::wstring second_;
};

}  // namespace

TEST_F(SaveDialog, OffersATimestampedNameInThePicturesFolderAndRemembersNothingThere) {
  const std::wstring pictures = ResolveSaveDir();
  DialogUser user;
  std::wstring path;
  const std::wstring before = NowName();
  ASSERT_TRUE(Ask(user, path));
  const std::wstring after = NowName();

  ASSERT_TRUE(user.found);
  EXPECT_EQ(user.title, Tr(L"保存为 PNG"));
  EXPECT_EQ(user.filter_count, 2);
  EXPECT_EQ(user.first_filter.substr(0, std::wcslen(Tr(L"PNG 图片"))), Tr(L"PNG 图片"));
  // The name's date and time have fixed widths, so text order is time order: ..._091502 sorts
  // before ..._091503. The offer must therefore lie between the names made just before and just
  // after the dialog.
  EXPECT_GE(user.offered_name, before);
  EXPECT_LE(user.offered_name, after);
  EXPECT_EQ(user.offered_name.size(), std::wstring(L"Quillet_20240307_091502.png").size());
  EXPECT_EQ(path, pictures + L"\\" + user.offered_name);
  EXPECT_EQ(ReadSettingText(L"SaveDir"), L"");
}

TEST_F(SaveDialog, OpensInTheRememberedFolderAndAddsPngToATypedName) {
  WriteSettingText(L"SaveDir", first_);
  DialogUser user{.typed_name = L"report"};
  std::wstring path;
  ASSERT_TRUE(Ask(user, path));
  EXPECT_EQ(path, first_ + L"\\report.png");
  EXPECT_EQ(ReadSettingText(L"SaveDir"), first_);
}

TEST_F(SaveDialog, AnotherFolderIsRememberedAndTheNextDialogStartsThere) {
  WriteSettingText(L"SaveDir", first_);
  // A full path typed as the name leaves the remembered folder without any browsing.
  DialogUser elsewhere{.typed_name = second_ + L"\\a.png"};
  std::wstring path;
  ASSERT_TRUE(Ask(elsewhere, path));
  EXPECT_EQ(path, second_ + L"\\a.png");
  EXPECT_EQ(ReadSettingText(L"SaveDir"), second_);

  DialogUser again;
  ASSERT_TRUE(Ask(again, path));
  EXPECT_EQ(path, second_ + L"\\" + again.offered_name);
  EXPECT_EQ(ReadSettingText(L"SaveDir"), second_);
}

TEST_F(SaveDialog, CancelGivesNoPathAndChangesNothing) {
  WriteSettingText(L"SaveDir", first_);
  DialogUser user{.cancel = true};
  // A marker value shows that cancelling leaves the caller's string alone, not merely that it
  // gives an empty one.
  std::wstring path = L"untouched";
  EXPECT_FALSE(Ask(user, path));
  EXPECT_TRUE(user.found);
  EXPECT_EQ(path, L"untouched");
  EXPECT_EQ(ReadSettingText(L"SaveDir"), first_);
}

TEST_F(SaveDialog, CreatesAMissingSaveFolderWhoseParentExists) {
  const std::wstring missing = first_ + L"\\New";
  WriteSettingText(L"SaveDir", missing);
  // Cancelling shows that the folder is made even when no path is chosen.
  DialogUser user{.cancel = true};
  std::wstring path;
  EXPECT_FALSE(Ask(user, path));
  EXPECT_NE(GetFileAttributesW(missing.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // Needed beside the check above: INVALID_FILE_ATTRIBUTES has every bit set, so a missing folder
  // would pass the directory test.
  EXPECT_NE(GetFileAttributesW(missing.c_str()), INVALID_FILE_ATTRIBUTES);
  // Must go before TearDown, because RemoveDirectoryW removes only empty folders and this one lies
  // inside first_.
  RemoveDirectoryW(missing.c_str());
}
