// The button table, the panel's drawing, and clicks and keys on it.
#include "ui/panel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "raster/draw2d.h"

namespace {

// Copied before the tests run and includes the end entry, so that SetUp can restore the whole
// table.
const std::vector<PanelButton> kStartTable(std::begin(PanelButtons), std::end(PanelButtons));

constexpr uint32_t kGreen = 0x0000FF00;
constexpr uint32_t kWhite = 0x00FFFFFF;
// A colour the panel does not draw: where it survives, nothing was drawn.
constexpr uint32_t kMarker = 0x00123456;

// The button table and PendingAction are globals, so they are reset both before and after each
// test. Otherwise an advanced value or an armed button would leak into the next one.
class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::copy(kStartTable.begin(), kStartTable.end(), PanelButtons);
    PendingAction = 0;
  }
  void TearDown() override { SetUp(); }

  static uint32_t Pixel(int x, int y) { return PanelBitmap[y * 400 + x]; }
  static std::vector<uint8_t> Values() {
    std::vector<uint8_t> values;
    for (int i = 0; i < kButtonCount; ++i) values.push_back(PanelButtons[i].Value);
    return values;
  }
};

// The expected contents of one table entry. An empty names list means that ValueNames must be
// null.
struct ButtonSpec {
  const char* label;
  int count, start;
  uint16_t key, key2;
  uint16_t left, top, right, bottom;
  std::vector<std::string> names;
};

// The order matters twice: a row's position is its button index, and when a key appears in several
// rows the earliest one takes it. For example 0x49 stands in three rows, and only "Lp segs cn"
// answers to it.
const ButtonSpec kSpec[kButtonCount] = {
    {"rotary    ", 4, 0, 0x7B, 0, 2, 2, 85, 20, {"y   ", "x   ", "z   ", "cust"}},
    {"mot. blur ", 2, 1, 0x70, 0, 2, 22, 85, 40, {"on  ", "off "}},
    {"zoom in   ", 2, 0, 0x72, 0x6B, 2, 42, 85, 60, {}},
    {"zoom out  ", 2, 0, 0x73, 0x6D, 2, 62, 85, 80, {}},
    {"tex. mapp.", 4, 0, 0x74, 0, 2, 82, 85, 100, {"p.xy", "p.xz", "p.yz", "sph."}},
    {"ran. light", 2, 0, 0x09, 0, 2, 102, 85, 120, {}},
    {"dr. model ", 18, 14, 0x20, 0, 2, 122, 85, 140, {}},
    {"bumps     ", 2, 0, 0x75, 0, 2, 142, 85, 160, {"rand", "tex "}},
    {"texture   ", 3, 0, 0x76, 0, 2, 162, 85, 180, {"str.", "xor ", "none"}},
    {"save obj. ", 2, 0, 0x77, 0, 2, 182, 85, 200, {}},
    {"run / stop", 2, 1, 0x7A, 0, 2, 202, 85, 220, {"stop", "run "}},
    {"cur.segm. ", 2, 0, 0x78, 0, 2, 222, 85, 240, {}},
    {"do displ. ", 2, 0, 0x44, 0, 130, 2, 212, 20, {}},
    {"do triang.", 2, 0, 0x54, 0, 130, 22, 212, 40, {}},
    {"cur object", 6, 0, 0x71, 0, 130, 42, 212, 60, {"file", "hrt ", "tetr", "r.s.", "pipe", "r.sp"}},
    {"rand. shd.", 255, 0, 0x55, 0, 130, 62, 212, 80, {}},
    {"edit mesh.", 4, 0, 0x56, 0, 130, 82, 212, 100, {"off ", "vert", "face", "edge"}},
    {"set t.area", 2, 1, 0x57, 0, 130, 102, 212, 120, {"on  ", "off "}},
    {"set t. col", 2, 0, 0x43, 0, 130, 122, 212, 140, {"whit", "blck"}},
    {"dsp factor", 4, 0, 0x46, 0, 130, 142, 212, 160, {"1   ", "2   ", "3   ", "4   "}},
    {"bezier sr.", 4, 0, 0x42, 0, 130, 162, 212, 180, {"off ", "pot ", "cup ", "spoo"}},
    {"set ap tol", 3, 1, 0x41, 0, 130, 182, 212, 200, {"1   ", "2   ", "3   "}},
    {"b. derives", 2, 1, 0x45, 0, 130, 202, 212, 220, {"on  ", "off "}},
    {"t&d wh|pos", 2, 0, 0x46, 0, 130, 222, 212, 240, {"whol", "posi"}},
    {"speed     ", 2, 0, 0x53, 0, 258, 2, 340, 20, {"idle", "full"}},
    {"rm unu ver", 2, 0, 0x48, 0, 258, 22, 340, 40, {}},
    {"Long pipe ", 3, 0, 0x50, 0, 258, 42, 340, 60, {"off ", "edit", "calc"}},
    {"Lp segs cn", 4, 2, 0x49, 0, 258, 62, 340, 80, {" 2  ", " 4  ", " 8  ", " 11 "}},
    {"Lp Bez/Bsp", 2, 0, 0x49, 0, 258, 82, 340, 100, {"Bezr", "Bspl"}},
    {"Lp quality", 4, 0, 0x49, 0, 258, 102, 340, 120, {"1   ", "2   ", "3   ", "4   "}},
    {"NextM edit", 2, 1, 0x16, 0x48, 258, 122, 340, 140, {"on  ", "off "}},
};

TEST_F(PanelTest, TableHoldsEveryButtonAsSpecified) {
  for (int i = 0; i < kButtonCount; ++i) {
    const PanelButton& b = PanelButtons[i];
    const ButtonSpec& s = kSpec[i];
    SCOPED_TRACE(s.label);
    EXPECT_EQ(b.State, 0);
    // Ids start at 1, which leaves 0 free in PendingAction for no action.
    EXPECT_EQ(b.Id, i + 1);
    EXPECT_STREQ(b.Label, s.label);
    EXPECT_EQ(b.ValueCount, s.count);
    EXPECT_EQ(b.Value, s.start);
    EXPECT_EQ(b.Key, s.key);
    EXPECT_EQ(b.Key2, s.key2);
    EXPECT_EQ(b.Left, s.left);
    EXPECT_EQ(b.Top, s.top);
    EXPECT_EQ(b.Right, s.right);
    EXPECT_EQ(b.Bottom, s.bottom);
    // This has to be an ASSERT, since the loop below would otherwise read through a null
    // ValueNames.
    ASSERT_EQ(b.ValueNames == nullptr, s.names.empty());
    for (size_t v = 0; v < s.names.size(); ++v) EXPECT_STREQ(b.ValueNames[v], s.names[v].c_str());
  }
  // The entry after the last button marks the end of the table.
  EXPECT_EQ(PanelButtons[kButtonCount].State, 0xFFFF);
}

TEST_F(PanelTest, EachKeyCyclesOnlyTheFirstButtonBoundToIt) {
  struct Case {
    uint16_t key;
    int button;  // index of the button that advances, or -1
  };
  // 'F' and 'H' are each bound to a later button too, 'H' as a second key. Key 0 must match
  // nothing although most buttons hold 0 as their Key2.
  const Case cases[] = {
      {'I', kButtonPipeSegments},  {'F', kButtonDisplaceFactor}, {'H', kButtonRemoveUnused},
      {0x16, kButtonAttachEditor}, {0x6B, kButtonZoomIn},        {0x6D, kButtonZoomOut},
      {0x7B, kButtonRotary},       {'Q', -1},                    {0, -1},
  };
  for (const Case& c : cases) {
    SetUp();
    SCOPED_TRACE(c.key);
    std::vector<uint8_t> expected = Values();
    if (c.button >= 0) {
      const PanelButton& b = PanelButtons[c.button];
      // "Lp segs cn" goes from 2 to 3 of its 4 values, while "NextM edit" starts on its last
      // value, 1 of 2, and wraps to 0.
      expected[c.button] = static_cast<uint8_t>((b.Value + 1) % b.ValueCount);
    }
    std::fill(std::begin(PanelBitmap), std::end(PanelBitmap), kMarker);
    PanelKey(c.key);
    EXPECT_EQ(Values(), expected);
    EXPECT_EQ(PendingAction, c.button >= 0 ? c.button + 1 : 0);
    // A bound key redraws the panel; an unbound one leaves it untouched.
    EXPECT_EQ(Pixel(0, 0) == kMarker, c.button < 0);
  }
}

// "dr. model" starts at 14 of 18 values, so the fourth press passes 17 and gives 0.
TEST_F(PanelTest, ValuesWrapAfterTheLast) {
  std::vector<int> models;
  for (int i = 0; i < 4; ++i) {
    PanelKey(0x20);
    models.push_back(DrawModel());
  }
  EXPECT_EQ(models, (std::vector<int>{15, 16, 17, 0}));

  // With 255 values the highest is 254. The next press must wrap there by the count, because a
  // plain byte overflow would first show 255.
  for (int i = 0; i < 254; ++i) PanelKey('U');
  EXPECT_EQ(Option(kButtonRandomShadow), 254);
  PanelKey('U');
  EXPECT_EQ(Option(kButtonRandomShadow), 0);
}

// A press only arms the button by setting its State to 1. The value advances and PendingAction is
// set when a release lands on a button that is armed, so "zoom out" ignores this release.
TEST_F(PanelTest, ReleaseElsewhereLeavesTheButtonArmedForALaterRelease) {
  PanelPress(10, 50);   // "zoom in"
  PanelRelease(10, 70);  // "zoom out"
  EXPECT_EQ(PanelButtons[kButtonZoomIn].State, 1);
  EXPECT_EQ(PendingAction, 0);
  EXPECT_EQ(Option(kButtonZoomIn), 0);
  EXPECT_EQ(Option(kButtonZoomOut), 0);

  PanelKey(0x70);  // a bound key does not disarm
  EXPECT_EQ(PanelButtons[kButtonZoomIn].State, 1);
  // The key advanced "mot. blur" and left its id here. Clearing it lets the next check see only
  // what the release sets.
  PendingAction = 0;

  // Any point of the button will do, here one near its far corner at (85, 60). The action is 3,
  // the index of "zoom in" plus 1.
  PanelRelease(84, 59);
  EXPECT_EQ(PanelButtons[kButtonZoomIn].State, 0);
  EXPECT_EQ(Option(kButtonZoomIn), 1);
  EXPECT_EQ(PendingAction, 3);

  PendingAction = 0;
  PanelRelease(84, 59);  // no longer armed
  EXPECT_EQ(Option(kButtonZoomIn), 1);
  EXPECT_EQ(PendingAction, 0);
}

TEST_F(PanelTest, EdgePixelsHitAndOnePastMisses) {
  struct Case {
    int16_t x, y;
    bool hit;
  };
  // All four edges belong to the button, which spans 2 to 85 across and 2 to 20 down. The negative
  // points must miss as well, down to the lowest 16-bit value.
  const Case cases[] = {
      {2, 2, true},   {85, 2, true},  {2, 20, true},  {85, 20, true}, {86, 10, false},
      {1, 10, false}, {10, 21, false}, {10, 1, false}, {-1, 10, false}, {10, -32768, false},
  };
  const PanelButton& rotary = PanelButtons[kButtonRotary];
  for (const Case& c : cases) {
    EXPECT_EQ(PointInRect(c.x, c.y, rotary), c.hit) << c.x << ", " << c.y;
    // Disarms the button after an earlier hit. The reference stays valid because the table is
    // overwritten in place.
    SetUp();
    PanelPress(c.x, c.y);
    EXPECT_EQ(rotary.State, c.hit ? 1 : 0) << c.x << ", " << c.y;
  }
}

// The mark lies two pixels inside the outline: the button from (2, 42) to (85, 60) gets mark
// corners at (4, 44) and (83, 58).
TEST_F(PanelTest, PressDrawsTheMarkAndRedrawShowsEveryButtonUnpressed) {
  DrawPanel();
  EXPECT_EQ(Pixel(4, 44), 0u);
  PanelPress(10, 50);
  EXPECT_EQ(Pixel(4, 44), kGreen);   // pressed mark, two pixels inside
  EXPECT_EQ(Pixel(83, 58), kGreen);
  EXPECT_EQ(Pixel(2, 42), kGreen);   // outline stays
  DrawPanel();
  EXPECT_EQ(Pixel(4, 44), 0u);
  // The redraw removes only the mark. The button is still armed, so a later release on it would
  // count.
  EXPECT_EQ(PanelButtons[kButtonZoomIn].State, 1);
}

TEST_F(PanelTest, DrawPanelShowsOutlinesLabelsAndOnlyNamedValues) {
  // Filling first proves that DrawPanel writes every pixel, since a leftover marker fails the
  // colour check.
  std::fill(std::begin(PanelBitmap), std::end(PanelBitmap), kMarker);
  DrawPanel();
  // Every pixel is black, green outline or white text.
  for (uint32_t p : PanelBitmap) ASSERT_TRUE(p == 0 || p == kGreen || p == kWhite) << std::hex << p;
  // Counts the white pixels of a rectangle, with both end columns and rows included.
  const auto whiteIn = [](int x0, int x1, int y0, int y1) {
    int count = 0;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) count += Pixel(x, y) == kWhite;
    }
    return count;
  };
  for (int i = 0; i < kButtonCount; ++i) {
    const PanelButton& b = PanelButtons[i];
    SCOPED_TRACE(b.Label);
    EXPECT_EQ(Pixel(b.Left, b.Top), kGreen);
    EXPECT_EQ(Pixel(b.Right, b.Bottom), kGreen);
    // Ten label characters of 8 pixels fill 80 columns from Left + 3, and four value characters
    // fill 32 columns from Left + 93. Both lie in the 16 rows from Top.
    EXPECT_GT(whiteIn(b.Left + 3, b.Left + 82, b.Top, b.Top + 15), 0);
    const int valueInk = whiteIn(b.Left + 93, b.Left + 124, b.Top, b.Top + 15);
    // A button without value names must leave its value area free of text, even though it has a
    // value.
    EXPECT_EQ(valueInk > 0, b.ValueNames != nullptr);
  }
  // Nothing outside the columns' reach.
  EXPECT_EQ(whiteIn(0, 399, 241, 249), 0);
  // The last column starts at 258, so its value text ends at x = 382.
  EXPECT_EQ(whiteIn(389, 399, 0, 249), 0);
}

}  // namespace
