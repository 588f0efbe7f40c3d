// The frame times of --stats: the mean of the last 60 frames.
#include "app/frame_stats.h"

#include <gtest/gtest.h>

namespace {

class FrameStatsTest : public ::testing::Test {
 protected:
  void SetUp() override { FrameStats = {}; }
  void TearDown() override { FrameStats = {}; }
};

TEST_F(FrameStatsTest, NothingIsShownBeforeTheFirstFrame) { EXPECT_EQ(FrameStatsText(), ""); }

TEST_F(FrameStatsTest, TheMeanIsOverTheFramesRecordedSoFar) {
  RecordFrameTimes(2'000'000, 500'000);
  RecordFrameTimes(4'000'000, 250'000);
  EXPECT_EQ(FrameStatsText(), "render    3.00 ms  present    0.38 ms");
}

TEST_F(FrameStatsTest, OnlyTheLastSixtyFramesCount) {
  // 40 slow frames, then 60 fast ones: the slow ones have all left the window.
  for (int i = 0; i < 40; ++i) RecordFrameTimes(90'000'000, 9'000'000);
  for (int i = 0; i < 60; ++i) RecordFrameTimes(1'250'000, 10'000);
  EXPECT_EQ(FrameStatsText(), "render    1.25 ms  present    0.01 ms");
  // One more slow frame replaces one fast one: (59 x 1.25 + 61) / 60 ms.
  RecordFrameTimes(61'000'000, 10'000);
  EXPECT_EQ(FrameStatsText(), "render    2.25 ms  present    0.01 ms");
}

TEST_F(FrameStatsTest, VeryLongFramesKeepTheTextAtItsWidth) {
  RecordFrameTimes(123'456'000'000'000, 0);
  EXPECT_EQ(FrameStatsText(), "render 9999.99 ms  present    0.00 ms");
}

}  // namespace
