// The attach editor's handles: what a press selects and what a drag sets.
#include "ui/attach_editor.h"

#include <gtest/gtest.h>

#include "render/frame.h"
#include "ui/editor_bitmap.h"

namespace {

class AttachEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AttachX = AttachY = AttachDepth = 200;
    AttachScale = 200;
    SelectedAttachHandle = 0;
    DrawAttachEditor();
  }
  void TearDown() override { SetUp(); }
};

TEST_F(AttachEditorTest, MarkersShowTheThreeHandles) {
  EXPECT_EQ(EditorBitmap[200 * kEditorSize + 197], 0x0100FFFFu);  // position, cyan
  EXPECT_EQ(EditorBitmap[200 * kEditorSize + 2], 0x02FF00FFu);    // depth at x = 5, magenta
  EXPECT_EQ(EditorBitmap[200 * kEditorSize + 387], 0x03FFFF00u);  // size at x = 390, yellow
  EXPECT_EQ(EditorBitmap[200 * kEditorSize + 200], kEditorBackground);
}

TEST_F(AttachEditorTest, PressSelectsTheHandleUnderThePointOrNone) {
  struct Case {
    int x, y;
    bool inside;
    uint8_t selected;
  };
  const Case cases[] = {
      {197, 200, true, 1}, {1, 198, true, 2}, {389, 202, true, 3},
      {200, 200, true, 0},   // the point's own pixel is background
      {197, 200, false, 0},  // a press outside the editor area
  };
  for (const Case& c : cases) {
    SelectedAttachHandle = 2;
    AttachEditorPress(c.x, c.y, c.inside);
    EXPECT_EQ(SelectedAttachHandle, c.selected) << c.x << ", " << c.y;
  }
}

TEST_F(AttachEditorTest, DragSetsTheSelectedHandlesValueUnclamped) {
  SelectedAttachHandle = 3;
  AttachEditorDrag(1000, 100);
  EXPECT_EQ(AttachScale, 100);  // half size
  AttachEditorDrag(1000, -40);  // above the editor
  EXPECT_EQ(AttachScale, -40);
  // Its marker is drawn at the clamped top edge.
  EXPECT_EQ(EditorIdAt(387, 5), 3);
  EXPECT_EQ(AttachX, 200);
  EXPECT_EQ(AttachDepth, 200);

  SelectedAttachHandle = 1;
  AttachEditorDrag(-3, 450);
  EXPECT_EQ(AttachX, 0xFFFD);
  EXPECT_EQ(AttachY, 450);
  SelectedAttachHandle = 2;
  AttachEditorDrag(17, 190);
  EXPECT_EQ(AttachDepth, 190);
  EXPECT_EQ(AttachX, 0xFFFD);
}

}  // namespace
