/*
 * Checks the run log at two levels: the prefix formatter and the UTF-8 encoder are called
 * directly, while LogLine is judged by the bytes it leaves on disk. The fixture points
 * QUILLET_LOG_DIR at an empty folder before each of its tests, so a missing quillet_rec.log
 * afterwards proves that nothing was written. The variable belongs to the whole process, which is
 * why it is unset again after each test.
 */
#include "app/run_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class RunLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs out of each other's folder.
    dir_ = fs::temp_directory_path() / ("quillet-log-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::setenv("QUILLET_LOG_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QUILLET_LOG_DIR");
    // Owner write permission must return before the delete, because a test may have taken it away
    // and entries cannot be removed from a folder without it.
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }
  fs::path LogFile() const { return dir_ / "quillet_rec.log"; }
  fs::path dir_;
};

}  // namespace

TEST(RunLogPrefix, FormatsTimeAndThreadLikeTheLogReaderExpects) {
  // The thread id is hexadecimal, padded to four digits but not cut: 0x1a4 gives 01a4, while
  // 0x12345 keeps all five.
  struct Case {
    LogStamp stamp;
    const char* expected;
  } cases[] = {
      {{9, 5, 7, 42, 0x1a4}, "09:05:07.042 [t01a4] "},
      {{23, 59, 59, 999, 0x12345}, "23:59:59.999 [t12345] "},
      {{0, 0, 0, 0, 0}, "00:00:00.000 [t0000] "},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatLogPrefix(c.stamp), c.expected);
}

TEST(RunLogUtf8, EncodesChineseAndAstralTextAndReplacesBrokenSurrogates) {
  char out[64];
  size_t length = 0;
  ASSERT_TRUE(EncodeUtf8(L"窗口 A", out, sizeof out, &length));
  EXPECT_EQ(std::string(out, length), "\xE7\xAA\x97\xE5\x8F\xA3 A");

  ASSERT_TRUE(EncodeUtf8(L"\U0001F600", out, sizeof out, &length));
  EXPECT_EQ(std::string(out, length), "\xF0\x9F\x98\x80");

  // A message that would not fit (terminator included) is refused whole.
  EXPECT_FALSE(EncodeUtf8(L"窗口", out, 6, &length));
  EXPECT_TRUE(EncodeUtf8(L"窗口", out, 7, &length));
}

TEST_F(RunLog, AppendsOneUtf8LinePerCallAndNeverTruncates) {
  LogLine(L"scroll: %d frames from %ls", 3, L"记事本");
  LogLine(L"second %ls", L"line");
  std::string text = ReadAll(LogFile());
  // "hh:mm:ss.mmm [tXXXX] " is 21 characters for a 4-digit thread id, longer for more digits.
  size_t first_end = text.find('\n');
  ASSERT_NE(first_end, std::string::npos);
  std::string first = text.substr(0, first_end);
  size_t body = first.find("] ");
  ASSERT_NE(body, std::string::npos);
  EXPECT_EQ(first.substr(body + 2), "scroll: 3 frames from \xE8\xAE\xB0\xE4\xBA\x8B\xE6\x9C\xAC");
  // The time hh:mm:ss.mmm fills indexes 0 to 11, so the thread tag starts at 12.
  EXPECT_EQ(first[2], ':');
  EXPECT_EQ(first[8], '.');
  EXPECT_EQ(first.substr(12, 3), " [t");
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.substr(first_end + 1).substr(text.substr(first_end + 1).find("] ") + 2), "second line\n");

  std::string before = ReadAll(LogFile());
  LogLine(L"third");
  EXPECT_EQ(ReadAll(LogFile()).substr(0, before.size()), before);
}

TEST_F(RunLog, CutsLongMessagesTo1023Characters) {
  std::wstring long_message(3000, L'x');
  LogLine(L"%ls", long_message.c_str());
  std::string text = ReadAll(LogFile());
  std::string body = text.substr(text.find("] ") + 2);
  // The limit covers the message alone; the prefix and the newline come on top.
  EXPECT_EQ(body, std::string(1023, 'x') + "\n");
}

TEST_F(RunLog, DropsMessagesWhoseUtf8FormDoesNotFit) {
  // 800 characters stay under the 1023-character cut, so it is the encoded size that causes the
  // drop.
  std::wstring wide_chars(800, L'字');  // 2400 bytes of UTF-8
  LogLine(L"%ls", wide_chars.c_str());
  EXPECT_FALSE(fs::exists(LogFile()));
}

TEST_F(RunLog, UnwritableFolderWritesNothingAndDoesNotFail) {
  if (::geteuid() == 0) {
    // root writes anywhere: a folder that does not exist stands in for one that cannot be written.
    ::setenv("QUILLET_LOG_DIR", (dir_ / "missing").c_str(), 1);
  } else {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  }
  LogLine(L"lost %d", 1);
  EXPECT_FALSE(fs::exists(LogFile()));
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}
