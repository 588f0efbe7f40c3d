// The backing store notes what it changes, and leaves text that it shows already alone.
#include "platform/window_image.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool Same(const window_image::Rect& a, const window_image::Rect& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

class WindowImageTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(window_image::Create(100, 60)); }
  void TearDown() override { window_image::Destroy(); }
  static uint32_t At(int x, int y) { return window_image::Pixels()[y * 100 + x]; }
};

TEST_F(WindowImageTest, WritesNoteTheRectanglesTheyChange) {
  std::vector<window_image::Rect> changed = window_image::TakeChangedRects();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_TRUE(Same(changed[0], {0, 0, 100, 60}));
  EXPECT_TRUE(window_image::TakeChangedRects().empty());
  // A block of a larger bitmap, clipped to the store.
  std::vector<uint32_t> bitmap(30 * 20);
  for (size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = static_cast<uint32_t>(i);
  window_image::CopyPixels(bitmap.data() + 2 * 30 + 5, 30, 10, 8, 95, 50);
  changed = window_image::TakeChangedRects();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_TRUE(Same(changed[0], {95, 50, 100, 58}));
  EXPECT_EQ(At(95, 50), 2u * 30 + 5);
  EXPECT_EQ(At(99, 57), 9u * 30 + 9);
  // Rows that already show the bitmap are not written again.
  window_image::CopyChangedRows(bitmap.data(), 30, 20, 0, 0);
  window_image::TakeChangedRects();
  bitmap[7 * 30 + 3] = 0xABCDEF;
  bitmap[9 * 30 + 3] = 0xABCDEF;
  window_image::CopyChangedRows(bitmap.data(), 30, 20, 0, 0);
  changed = window_image::TakeChangedRects();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_TRUE(Same(changed[0], {0, 7, 30, 10}));
  EXPECT_EQ(At(3, 9), 0xABCDEFu);
  window_image::CopyChangedRows(bitmap.data(), 30, 20, 0, 0);
  EXPECT_TRUE(window_image::TakeChangedRects().empty());
}

// A block copied unchanged again is left alone while the store shows it, and restored
// where anything has been drawn over it since; another block, or a new store, is copied.
TEST_F(WindowImageTest, AnUnchangedBlockIsCopiedOnlyWhereSomethingCoveredIt) {
  std::vector<uint32_t> bitmap(30 * 20, 0x123456);
  window_image::CopyChangedRows(bitmap.data(), 30, 20, 60, 0);
  window_image::TakeChangedRects();
  window_image::CopyUnchangedBlock(bitmap.data(), 30, 20, 60, 0);
  EXPECT_TRUE(window_image::TakeChangedRects().empty());
  window_image::FillRect(0x00FF00, 0, 5, 100, 2);  // across the block
  window_image::TakeChangedRects();
  window_image::CopyUnchangedBlock(bitmap.data(), 30, 20, 60, 0);
  std::vector<window_image::Rect> changed = window_image::TakeChangedRects();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_TRUE(Same(changed[0], {60, 5, 90, 7}));
  EXPECT_EQ(At(75, 6), 0x123456u);
  EXPECT_EQ(At(50, 6), 0x00FF00u);
  window_image::FillRect(0x00FF00, 0, 30, 100, 2);  // below it: nothing to restore
  window_image::TakeChangedRects();
  window_image::CopyUnchangedBlock(bitmap.data(), 30, 20, 60, 0);
  EXPECT_TRUE(window_image::TakeChangedRects().empty());
  // The same pixels at another place are a block of their own.
  window_image::CopyUnchangedBlock(bitmap.data(), 30, 20, 0, 40);
  EXPECT_EQ(At(0, 40), 0x123456u);
  ASSERT_TRUE(window_image::Create(100, 60));
  window_image::CopyUnchangedBlock(bitmap.data(), 30, 20, 0, 40);
  EXPECT_EQ(At(0, 40), 0x123456u);
}

TEST_F(WindowImageTest, TextShownAlreadyIsNotDrawnAgainUntilSomethingCoversIt) {
  window_image::DrawText(10, 10, "Flat", 4);
  std::vector<window_image::Rect> changed = window_image::TakeChangedRects();
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_TRUE(Same(changed[1], {10, 10, 42, 26}));
  window_image::DrawText(10, 10, "Flat", 4);
  EXPECT_TRUE(window_image::TakeChangedRects().empty());
  // Other text, or the same elsewhere, is drawn.
  window_image::DrawText(10, 10, "Flit", 4);
  EXPECT_EQ(window_image::TakeChangedRects().size(), 1u);
  window_image::DrawText(10, 30, "Flit", 4);
  EXPECT_EQ(window_image::TakeChangedRects().size(), 1u);
  // A fill over it brings it back at the next call; one beside it does not.
  window_image::FillRect(0, 0, 0, 10, 30);
  window_image::TakeChangedRects();
  window_image::DrawText(10, 30, "Flit", 4);
  EXPECT_TRUE(window_image::TakeChangedRects().empty());
  window_image::FillRect(0x123456, 40, 40, 5, 5);
  window_image::TakeChangedRects();
  window_image::DrawText(10, 30, "Flit", 4);
  changed = window_image::TakeChangedRects();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_NE(At(41, 41), 0x123456u);
}

}  // namespace
