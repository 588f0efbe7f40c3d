// Random start-up placement of the profile control points.
#include "objects/profile.h"

#include <gtest/gtest.h>

#include "platform/headless.h"
#include "platform/platform.h"
#include "raster/fill.h"

namespace {

void SetClock(uint64_t value) {
  HeadlessUseScript("clock " + std::to_string(value) + "\nframes 1\n");
  PlatformPeekEvent();
}

TEST(RandomProfileTest, SeedsFromTheClockAndDrawsXThenYPerPoint) {
  for (const uint64_t clock : {uint64_t{0x7F0012}, uint64_t{0xFFFF}, uint64_t{0}}) {
    SetClock(clock);
    RandomProfile();
    // Kept because the draws below run the generator again from the same seed; equal states at the
    // end show that RandomProfile drew two numbers per point and none besides.
    const uint16_t seedAfter = RandomSeed;
    // The seed is the low 16 bits of the clock, so 0x7F0012 seeds with 0x0012.
    RandomSeed = static_cast<uint16_t>(clock & 0xFFFF);
    for (const EditorPoint& point : ProfileControlPoints) {
      EXPECT_EQ(point.x, RandomInRange(0, 399)) << clock;
      EXPECT_EQ(point.y, RandomInRange(0, 399)) << clock;
      EXPECT_LE(point.x, 398);
      EXPECT_LE(point.y, 398);
    }
    EXPECT_EQ(RandomSeed, seedAfter);
  }
}

}  // namespace
