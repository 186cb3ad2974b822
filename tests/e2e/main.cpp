#include <gtest/gtest.h>

#include "tests/e2e/pins_support.h"

namespace {

// Pins outlive the program: it saves them as it ends and shows them again when it starts. Every
// scenario starts with none saved, so that no pin of an earlier scenario (one that ended early
// or was stopped) comes back on screen over this one's windows and takes its clicks and wheel.
class NoSavedPinsAtTheStart : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { pins_support::ClearPinsFolder(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new NoSavedPinsAtTheStart);
  return RUN_ALL_TESTS();
}
