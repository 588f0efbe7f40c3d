// Marker placement in the editor bitmap.
#include "ui/editor_bitmap.h"

#include <gtest/gtest.h>

namespace {

// The rectangle of pixels that are not background; all must be the marker's pixel.
struct Box {
  int left, top, right, bottom;
};

Box Marked(uint32_t pixel) {
  Box box{kEditorSize, kEditorSize, -1, -1};
  for (int y = 0; y < kEditorSize; ++y) {
    for (int x = 0; x < kEditorSize; ++x) {
      const uint32_t p = EditorBitmap[y * kEditorSize + x];
      if (p == kEditorBackground) continue;
      EXPECT_EQ(p, pixel) << x << ", " << y;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
             std::max(box.bottom, y)};
    }
  }
  return box;
}

TEST(EditorMarkerTest, LiesLeftOfItsPointAndIsClampedInside) {
  struct Case {
    int16_t x, y;
    Box box;
  };
  const Case cases[] = {
      {100, 50, {95, 48, 99, 52}},
      {2, 400, {0, 393, 4, 397}},       // clamped to (5, 395)
      {-30, -100, {0, 3, 4, 7}},        // clamped to (5, 5)
      {399, 399, {390, 393, 394, 397}}, // clamped to (395, 395)
      {5, 5, {0, 3, 4, 7}},
  };
  for (const Case& c : cases) {
    ClearEditorBitmap();
    DrawEditorMarker(c.x, c.y, 7, 0xABFF0000);  // the colour's top byte does not count
    const Box box = Marked(0x07FF0000);
    EXPECT_EQ(box.left, c.box.left) << c.x << ", " << c.y;
    EXPECT_EQ(box.top, c.box.top) << c.x << ", " << c.y;
    EXPECT_EQ(box.right, c.box.right) << c.x << ", " << c.y;
    EXPECT_EQ(box.bottom, c.box.bottom) << c.x << ", " << c.y;
    EXPECT_EQ(EditorIdAt(c.box.left, c.box.top), 7);
  }
  // The point's own pixel is not part of its marker.
  ClearEditorBitmap();
  DrawEditorMarker(100, 50, 3, 0x00FF0000);
  EXPECT_EQ(EditorIdAt(100, 50), kEditorNoId);
  EXPECT_EQ(EditorIdAt(99, 50), 3);
}

}  // namespace
