// What a frame clears and what the window is sent: the area the frames drew, as long as
// nothing else wrote the buffers.
#include "raster/screen.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr uint32_t kIntClear = 0x13880000, kFloatClear = 0x45BB80CD;

void ExpectArea(const PixelArea& area, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  EXPECT_EQ(area.left, left);
  EXPECT_EQ(area.top, top);
  EXPECT_EQ(area.right, right);
  EXPECT_EQ(area.bottom, bottom);
}

// A 64 x 48 Viewport.
class ViewportInkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenLayout(464, 148);
    ASSERT_TRUE(AllocateScreenBuffers());
  }
  void TearDown() override { FreeScreenBuffers(); }
  // One frame that draws drawn and is presented.
  static PixelArea FrameDrawing(const PixelArea& drawn, uint32_t depthClear = kIntClear) {
    const PixelArea cleared = BeginViewportFrame(depthClear, false);
    EndViewportFrame(drawn);
    return cleared;
  }
};

TEST_F(ViewportInkTest, FramesClearAndSendWhatTheLastFrameAndThisOneDrew) {
  // Fresh buffers: the first frame clears and sends everything.
  ExpectArea(FrameDrawing({10, 10, 20, 20}), 0, 0, 64, 48);
  ExpectArea(TakeUnpresentedViewportArea(), 0, 0, 64, 48);
  ExpectArea(FrameDrawing({30, 5, 40, 8}), 10, 10, 20, 20);
  ExpectArea(TakeUnpresentedViewportArea(), 10, 5, 40, 20);
  // Two frames before the window is sent: all that either cleared or drew.
  ExpectArea(FrameDrawing({1, 2, 3, 4}), 30, 5, 40, 8);
  ExpectArea(FrameDrawing({}), 1, 2, 3, 4);
  ExpectArea(TakeUnpresentedViewportArea(), 1, 2, 40, 8);
  // Nothing drawn: nothing to clear next time.
  EXPECT_TRUE(IsEmpty(FrameDrawing({}, kIntClear)));
  EXPECT_TRUE(IsEmpty(TakeUnpresentedViewportArea()));
}

TEST_F(ViewportInkTest, AnythingButASimilarFrameMakesTheNextOneWhole) {
  struct Case {
    const char* what;
    void (*between)();
    uint32_t nextDepthClear;
  };
  const Case cases[] = {
      {"an unreported writer", [] { ForgetViewportInk(); }, kIntClear},
      {"the other depth reading", [] {}, kFloatClear},
      {"a window sent twice", [] { TakeUnpresentedViewportArea(); }, kIntClear},
      {"a blurred frame", [] { BeginViewportFrame(kIntClear, true); TakeUnpresentedViewportArea(); },
       kIntClear},
      {"new buffers", [] { FreeScreenBuffers(); AllocateScreenBuffers(); }, kIntClear},
  };
  for (const Case& c : cases) {
    FrameDrawing({10, 10, 20, 20});
    TakeUnpresentedViewportArea();
    c.between();
    SCOPED_TRACE(c.what);
    ExpectArea(FrameDrawing({10, 10, 20, 20}, c.nextDepthClear), 0, 0, 64, 48);
    ExpectArea(TakeUnpresentedViewportArea(), 0, 0, 64, 48);
  }
  // A frame sent without one before it (something else drew) is sent whole.
  FrameDrawing({10, 10, 20, 20});
  TakeUnpresentedViewportArea();
  ExpectArea(TakeUnpresentedViewportArea(), 0, 0, 64, 48);
}

TEST_F(ViewportInkTest, ClearViewportAreaWritesOnlyTheArea) {
  std::fill_n(FrameBuffer, 64 * 48, 7u);
  std::fill_n(DepthBuffer, 64 * 48, 9u);
  ClearViewportArea({3, 2, 61, 5}, kFloatClear);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool inside = x >= 3 && x < 61 && y >= 2 && y < 5;
      ASSERT_EQ(FrameBuffer[y * 64 + x], inside ? 0u : 7u) << x << " " << y;
      ASSERT_EQ(DepthBuffer[y * 64 + x], inside ? kFloatClear : 9u) << x << " " << y;
    }
  }
}

}  // namespace
