// End-to-end: the panel and the gestures of the window, through facetlume-headless.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/font.h"
#include "support/headless_run.h"
#include "ui/panel.h"

namespace {

constexpr int kScreenWidth = 1366;
// Button rectangles count columns from here, screen column 966, while their rows are screen rows
// already.
constexpr int kPanelX = kScreenWidth - 400;
constexpr uint32_t kGreen = 0x00FF00, kWhite = 0xFFFFFF;

// The object keeps turning after these lines, so a test that compares still pictures has to stop
// it first. The fixed clock keeps runs repeatable.
std::string Start() {
  return "open " + SourcePath("assets/sample.asc") + "\nclock 4242\n";
}

constexpr uint32_t kNotInk = 0xFFFFFFFF;  // paper of transparent text: anything but the ink

// The text's ink pixels have the ink colour and the others the paper colour.
void ExpectText(const Picture& shot, int x, int y, const char* text, uint32_t ink, uint32_t paper) {
  // Each character cell is 8 columns by 16 rows. A failed ASSERT in here leaves only this
  // function, and the calling test goes on.
  for (int i = 0; text[i] != '\0'; ++i) {
    for (int r = 0; r < 16; ++r) {
      // The cast keeps character codes above 127 from becoming negative where char is signed.
      const uint8_t bits = FontGlyphs[FontGlyphOffset(static_cast<unsigned char>(text[i]), r)];
      for (int k = 0; k < 8; ++k) {
        const uint32_t pixel = shot.At(x + i * 8 + k, y + r);
        // A clear bit is ink, and bit 0 is the leftmost column of the cell.
        const bool isInk = !(bits >> k & 1);
        if (isInk || paper != kNotInk) {
          ASSERT_EQ(pixel, isInk ? ink : paper)
              << "'" << text << "' character " << i << " row " << r << " column " << k;
        } else {
          ASSERT_NE(pixel, ink) << "'" << text << "' character " << i << " row " << r;
        }
      }
    }
  }
}

TEST(PanelEndToEnd, PanelShowsEveryButtonWhereItsRectangleIs) {
  const std::string dir = TestDirectory("panel");
  const HeadlessResult run = RunHeadless(dir, Start() + "frames 1\nscreenshot panel.ppm\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Picture shot = ReadPpm(dir + "/panel.ppm");
  ASSERT_EQ(shot.width, kScreenWidth);
  for (int b = 0; b < kButtonCount; ++b) {
    const PanelButton& button = PanelButtons[b];
    SCOPED_TRACE(button.Label);
    // Right and Bottom belong to the outline, so both loops include their end.
    for (int x = button.Left; x <= button.Right; ++x) {
      ASSERT_EQ(shot.At(kPanelX + x, button.Top), kGreen);
      ASSERT_EQ(shot.At(kPanelX + x, button.Bottom), kGreen);
    }
    for (int y = button.Top; y <= button.Bottom; ++y) {
      ASSERT_EQ(shot.At(kPanelX + button.Left, y), kGreen);
      ASSERT_EQ(shot.At(kPanelX + button.Right, y), kGreen);
    }
    // The text's first row lies on the green top edge of the button. With kNotInk that edge may
    // show between the strokes, as long as no pixel there is white.
    ExpectText(shot, kPanelX + button.Left + 3, button.Top, button.Label, kWhite, kNotInk);
    // A button without a list of values has a null ValueNames. Value is read from the test
    // process's own table, so it matches the screen only while the script changes no button.
    if (button.ValueNames != nullptr) {
      ExpectText(shot, kPanelX + button.Left + 93, button.Top, button.ValueNames[button.Value],
                 kWhite, kNotInk);
    }
  }
  // Between the Viewport (964 wide) and the panel lie two background columns.
  EXPECT_EQ(shot.At(964, 100), 0xC8C8C8u);
  EXPECT_EQ(shot.At(965, 100), 0xC8C8C8u);
}

TEST(PanelEndToEnd, ClickAndSpaceChangeTheDrawModelAndItsName) {
  const std::string dir = TestDirectory("drawmodel");
  // "dr. model" is the rectangle (2, 122) to (85, 140) of the panel.
  const HeadlessResult run = RunHeadless(
      dir, Start() + "ldown 1000 130\nlup 1000 130\nframes 1\nscreenshot a.ppm\n"
                        "key SPACE\nframes 1\nscreenshot b.ppm\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Picture a = ReadPpm(dir + "/a.ppm"), b = ReadPpm(dir + "/b.ppm");
  ASSERT_EQ(a.width, kScreenWidth);
  ASSERT_EQ(b.width, kScreenWidth);
  // The trailing spaces are checked too: their cells must be plain white.
  ExpectText(a, 10, 10, "Real Phongs Shading                 ", 0, kWhite);
  ExpectText(b, 10, 10, "Tex. with bilinear filtering + Phong", 0, kWhite);
  // The title strip was cleared black when the model changed; the name covers the rest.
  EXPECT_EQ(a.At(400, 5), 0u);
}

// Leaves out the title strip above row 30 and the panel to the right, so only the drawn object and
// its background count.
bool SameViewport(const Picture& a, const Picture& b) {
  for (int y = 30; y < 30 + 668; ++y) {
    for (int x = 0; x < 964; ++x) {
      if (a.At(x, y) != b.At(x, y)) return false;
    }
  }
  return true;
}

TEST(PanelEndToEnd, F11StopsTheRotation) {
  const std::string dir = TestDirectory("stop");
  // The first pair of pictures shows that the object does turn; without it the second pair would
  // prove nothing. One frame runs after F11 so that stopped1 is already drawn in the stopped
  // state.
  const HeadlessResult run = RunHeadless(
      dir, Start() + "frames 3\nscreenshot turning1.ppm\nframes 3\nscreenshot turning2.ppm\n"
                        "key F11\nframes 1\nscreenshot stopped1.ppm\nframes 5\nscreenshot stopped2.ppm\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(SameViewport(ReadPpm(dir + "/turning1.ppm"), ReadPpm(dir + "/turning2.ppm")));
  EXPECT_TRUE(SameViewport(ReadPpm(dir + "/stopped1.ppm"), ReadPpm(dir + "/stopped2.ppm")));
}

TEST(PanelEndToEnd, DragWithCustomRotaryTurnsTheObject) {
  const std::string dir = TestDirectory("drag");
  // F12 three times: "rotary" y -> x -> z -> cust; then the angles follow the drag only.
  const HeadlessResult run = RunHeadless(
      dir, Start() + "key F12\nkey F12\nkey F12\nframes 2\nscreenshot before.ppm\n"
                        "ldown 300 300\nmove 340 380\nframes 2\nscreenshot during.ppm\n"
                        "lup 340 380\nframes 3\nscreenshot after.ppm\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Picture before = ReadPpm(dir + "/before.ppm");
  const Picture during = ReadPpm(dir + "/during.ppm");
  const Picture after = ReadPpm(dir + "/after.ppm");
  EXPECT_FALSE(SameViewport(before, during));
  // The angles keep the last offset after the release.
  EXPECT_TRUE(SameViewport(during, after));
}

TEST(PanelEndToEnd, KeyXLoadsARawTextureOrSaysWhyNot) {
  const std::string dir = TestDirectory("raw");
  // 786432 is 512 * 512 * 3. The second file is one byte shorter, the nearest size below the one
  // that loads.
  std::ofstream(dir + "/good.raw", std::ios::binary) << std::string(786432, '\x40');
  std::ofstream(dir + "/short.raw", std::ios::binary) << std::string(786431, '\x40');
  // After each key X the next line answers the request for a file, with a name or with cancel.
  const HeadlessResult run = RunHeadless(
      dir, Start() + "key X\nopen good.raw\nframes 1\nkey X\nopen short.raw\nframes 1\n"
                        "key X\ncancel\nframes 1\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // One message for three requests: the full file loads silently, the short one is refused, and
  // cancelling is no error.
  EXPECT_EQ(run.out, "message: Not an RAW 512X512 file or read error.\n");
}

TEST(PanelEndToEnd, KeyNThenCancelKeepsTheObject) {
  const std::string dir = TestDirectory("cancel-n");
  // F11 comes first, since a turning object would make the two pictures differ even if it was
  // kept.
  const HeadlessResult run = RunHeadless(
      dir, Start() + "key F11\nframes 1\nscreenshot a.ppm\nkey N\ncancel\nframes 1\nscreenshot b.ppm\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Cancelling must not be reported as a failed load.
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(SameViewport(ReadPpm(dir + "/a.ppm"), ReadPpm(dir + "/b.ppm")));
}

TEST(PanelEndToEnd, EscapeEndsTheProgram) {
  const std::string dir = TestDirectory("escape");
  const HeadlessResult run = RunHeadless(dir, Start() + "key ESCAPE\nscreenshot never.ppm\n");
  // Escape is a normal end, so the exit code is 0 although a script line is left over.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The loop ended at its next message check: the screenshot line was never read.
  EXPECT_FALSE(std::ifstream(dir + "/never.ppm").good());
}

}  // namespace
