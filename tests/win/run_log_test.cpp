/*
 * Checks LogLine through the file it leaves behind. The fixture redirects TMP to a folder of its
 * own, the tests log wide text, and ReadLog fetches quillet_rec.log from that folder as raw bytes.
 * TMP belongs to the whole process, so it is saved before the change and put back afterwards.
 */
#include "app/run_log.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// Points the temporary folder (TMP) at a folder of the test's own.
class RunLogUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    char saved[MAX_PATH] = {};
    GetEnvironmentVariableA("TMP", saved, MAX_PATH);
    saved_tmp_ = saved;
    // The path is asked for while TMP still has its old value. The process id keeps parallel runs
    // apart, and the removal below clears what an earlier run with the same id may have left.
    dir_ = fs::temp_directory_path() / ("quillet-log-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    UseTempFolder(dir_.string() + "\\");
  }
  void TearDown() override {
    SetEnvironmentVariableA("TMP", saved_tmp_.c_str());
    fs::remove_all(dir_);
  }
  static void UseTempFolder(const std::string& folder) { SetEnvironmentVariableA("TMP", folder.c_str()); }
  // Binary mode keeps any carriage return visible to the tests; a missing file reads as an empty
  // string.
  std::string ReadLog() const {
    std::ifstream in(dir_ / "quillet_rec.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
  std::string saved_tmp_;
};

// Thread 0x1a4 gives " [t01a4] ". Ids above 0xffff make the tag longer, so the test takes its
// length from here.
std::string ThreadTag() {
  char tag[32];
  std::snprintf(tag, sizeof tag, " [t%04lx] ", GetCurrentThreadId());
  return tag;
}

}  // namespace

TEST_F(RunLogUnderWine, WritesPrefixedUtf8LinesThatAppendAcrossRuns) {
  LogLine(L"class %ls has %d rows", L"记事本窗口", 12);
  LogLine(L"wide %s via the C runtime's own rules", L"字符串");
  std::string text = ReadLog();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.substr(0, 3).back(), ':');
  EXPECT_EQ(text.substr(12, ThreadTag().size()), ThreadTag());
  EXPECT_NE(text.find(ThreadTag() + "class \xE8\xAE\xB0\xE4\xBA\x8B\xE6\x9C\xAC\xE7\xAA\x97\xE5\x8F\xA3 has 12 rows\n"),
            std::string::npos);
  EXPECT_NE(text.find("wide \xE5\xAD\x97\xE7\xAC\xA6\xE4\xB8\xB2 via"), std::string::npos);
  EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF") << "no byte-order mark";

  // A second call must leave the earlier bytes as an exact prefix.
  LogLine(L"later");
  std::string after = ReadLog();
  EXPECT_EQ(after.substr(0, text.size()), text);
  EXPECT_EQ(after.substr(after.size() - 6), "later\n");
}

TEST_F(RunLogUnderWine, MissingTemporaryFolderWritesNothingAndDoesNotFail) {
  fs::path missing = dir_ / "gone";
  UseTempFolder(missing.string() + "\\");
  LogLine(L"lost %d", 1);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_FALSE(fs::exists(dir_ / "quillet_rec.log"));
}
