// Generated textures and RAW texture files.
#include "processing/textures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "processing/maps.h"

namespace {

// Checks the generated textures, the scrolling of the texture and the loading of RAW files, each
// by its effect on the global TextureMap. The map is filled with a known pattern before a scroll
// or a load, so that moved, kept and overwritten texels can be told apart. RAW files are written
// to the temporary directory by the fixture and loaded either by path or through a scripted file
// dialog, whose messages are read back. The map is not restored between tests, so each one fills
// it first.
const std::string kRawMessage = "Not an RAW 512X512 file or read error.\n";

uint32_t Texel(int row, int column) { return TextureMap[row * kMapSize + column]; }

// The low byte of row xor column is repeated in the three colour bytes and the top byte stays 0.
// For (300, 1) the xor is 301 = 0x12D, which leaves 0x2D; for (256, 0) it is 256, which leaves 0.
TEST(GeneratedTextureTest, XorTexels) {
  FillTextureXor();
  EXPECT_EQ(Texel(3, 5), 0x00060606u);
  EXPECT_EQ(Texel(256, 0), 0u);
  EXPECT_EQ(Texel(300, 1), 0x002D2D2Du);
  EXPECT_EQ(Texel(511, 0), 0x00FFFFFFu);
  EXPECT_EQ(Texel(511, 511), 0u);
}

TEST(GeneratedTextureTest, StripesOfSixteenColumns) {
  FillTextureStripes();
  // Column / 16 decides: even stripes are white, odd ones 0x00FF0000. Column 480 is in stripe 30
  // and column 496 in stripe 31. The row has no influence.
  const struct {
    int row, column;
    uint32_t texel;
  } cases[] = {{0, 0, 0xFFFFFFFF},   {0, 15, 0xFFFFFFFF},   {0, 16, 0x00FF0000},
               {7, 31, 0x00FF0000},  {7, 32, 0xFFFFFFFF},   {511, 496, 0x00FF0000},
               {511, 511, 0x00FF0000}, {300, 480, 0xFFFFFFFF}};
  for (const auto& c : cases) EXPECT_EQ(Texel(c.row, c.column), c.texel) << c.row << ", " << c.column;
}

TEST(GeneratedTextureTest, WhiteEverywhere) {
  // Another pattern goes in first, so a texel that the white fill skipped would show.
  FillTextureXor();
  FillTextureWhite();
  for (int i = 0; i < kMapTexels; ++i) ASSERT_EQ(TextureMap[i], 0xFFFFFFFFu) << i;
}

// Every texel its own index, so each shifted texel tells where it came from.
void FillTextureIndices() {
  for (int i = 0; i < kMapTexels; ++i) TextureMap[i] = static_cast<uint32_t>(i);
}

// The row (or column) whose old texels land at index i after a step: i + step where
// that lies in the map, otherwise i itself, which keeps its texel.
int SourceOf(int i, int step) {
  const int source = i + step;
  return source >= 0 && source < kMapSize ? source : i;
}

TEST(ScrollTextureTest, PictureFollowsTheStepAndUncoveredTexelsStay) {
  struct Case {
    int16_t dx, dy;
  };
  const Case cases[] = {{3, 0},   {-3, 0},  {0, 10},   {0, -10},    {5, -7},     {-300, 200},
                        {511, 0}, {0, -511}, {512, 0}, {0, -512}, {-32768, 32767}, {0, 0}};
  for (const Case& c : cases) {
    FillTextureIndices();
    ScrollTexture(c.dx, c.dy);
    // A step of 512 or more in either direction finds no source inside the map, so that axis
    // stands still while the other may still move.
    const int dx = std::abs(int{c.dx}) >= kMapSize ? 0 : c.dx;
    const int dy = std::abs(int{c.dy}) >= kMapSize ? 0 : c.dy;
    for (int row = 0; row < kMapSize; ++row) {
      for (int column = 0; column < kMapSize; ++column) {
        // Rows and columns fall back separately. With the step (5, -7), texel (10, 0) comes from
        // row 3, column 5, while (0, 0) has no source row and takes row 0, column 5.
        const int want = SourceOf(row, dy) * kMapSize + SourceOf(column, dx);
        ASSERT_EQ(Texel(row, column), static_cast<uint32_t>(want))
            << c.dx << ", " << c.dy << " at " << row << ", " << column;
      }
    }
  }
}

TEST(ScrollTextureTest, ThreeToTheLeftKeepsTheRightmostThreeColumns) {
  FillTextureIndices();
  ScrollTexture(3, 0);
  EXPECT_EQ(Texel(0, 0), 3u);
  // Column 508 is the last one with a source, 508 + 3 = 511.
  EXPECT_EQ(Texel(100, 508), 100u * 512 + 511);
  for (int column = 509; column < 512; ++column) {
    EXPECT_EQ(Texel(7, column), 7u * 512 + column) << column;
  }
}

class RawTextureTest : public testing::Test {
 protected:
  // Writes size bytes where byte j is (j * 7 + j / 256) mod 256, so neighbours and
  // rows differ; returns the path.
  std::string WriteRaw(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t j = 0; j < size; ++j) bytes[j] = static_cast<uint8_t>(j * 7 + j / 256);
    // The first texel gets three distinct, readable bytes to show the colour order, which is why
    // ExpectedTexel treats index 0 apart.
    if (size >= 3) bytes[0] = 0x10, bytes[1] = 0x20, bytes[2] = 0x30;
    // Process id and size in the name keep test processes that run at the same time from
    // overwriting each other's files.
    const std::string path = testing::TempDir() + std::to_string(getpid()) + "_raw_" + std::to_string(size) + ".raw";
    FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (size > 0) std::fwrite(bytes.data(), 1, size, file);
    std::fclose(file);
    paths_.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const std::string& path : paths_) std::filesystem::remove(path);
  }

  // Rebuilds a texel from the formula of WriteRaw, the first file byte lowest. Texel 1 comes from
  // bytes 3, 4 and 5, which are 21, 28 and 35, giving 0x00231C15.
  static uint32_t ExpectedTexel(uint32_t i) {
    if (i == 0) return 0x00302010;  // blue 0x10, green 0x20, red 0x30
    uint32_t texel = 0;
    for (uint32_t b = 0; b < 3; ++b) {
      const uint32_t j = 3 * i + b;
      texel |= static_cast<uint32_t>(static_cast<uint8_t>(j * 7 + j / 256)) << (8 * b);
    }
    return texel;
  }

 private:
  std::vector<std::string> paths_;
};

TEST_F(RawTextureTest, AcceptsFilesOfAtLeastOneImage) {
  // One image is 512 * 512 * 3 = 786432 bytes. Bytes beyond that are ignored, but TextureFileSize
  // still reports the whole file.
  for (const size_t size : {size_t{786432}, size_t{1000000}}) {
    HeadlessUseScript("");
    FillTextureWhite();  // byte 3 set everywhere: the load must clear it
    ASSERT_TRUE(LoadRawTextureFile(WriteRaw(size).c_str())) << size;
    for (uint32_t i = 0; i < kMapTexels; ++i) ASSERT_EQ(TextureMap[i], ExpectedTexel(i)) << size << " texel " << i;
    EXPECT_EQ(TextureFileSize, size);
    EXPECT_EQ(HeadlessMessages(), "");
  }
}

TEST_F(RawTextureTest, RefusesShortAndMissingFilesAndKeepsTheTexture) {
  // One byte too few, an empty file and a missing one are refused alike, with the same message and
  // the old texture left in place.
  for (const std::string& path : {WriteRaw(786431), WriteRaw(0), testing::TempDir() + "no_such.raw"}) {
    HeadlessUseScript("");
    FillTextureXor();
    EXPECT_FALSE(LoadRawTextureFile(path.c_str())) << path;
    EXPECT_EQ(HeadlessMessages(), kRawMessage) << path;
    EXPECT_EQ(Texel(3, 5), 0x00060606u) << path;
    EXPECT_EQ(Texel(511, 0), 0x00FFFFFFu) << path;
  }
}

TEST_F(RawTextureTest, DialogAnswerIsLoadedAndCancelChangesNothing) {
  const std::string path = WriteRaw(786432);
  // The script supplies the answer to the file dialog. Cancelling is no error, so no message is
  // expected.
  HeadlessUseScript("cancel\n");
  FillTextureXor();
  LoadRawTexture();
  EXPECT_EQ(Texel(3, 5), 0x00060606u);
  EXPECT_EQ(HeadlessMessages(), "");

  HeadlessUseScript("open " + path + "\n");
  LoadRawTexture();
  EXPECT_EQ(Texel(0, 0), 0x00302010u);
  EXPECT_EQ(Texel(511, 511), ExpectedTexel(kMapTexels - 1));
  EXPECT_EQ(std::string(TexturePath), path);  // kept for the next dialog
  EXPECT_EQ(HeadlessMessages(), "");

  HeadlessUseScript("open " + WriteRaw(100) + "\n");
  LoadRawTexture();
  EXPECT_EQ(HeadlessMessages(), kRawMessage);
  EXPECT_EQ(Texel(0, 0), 0x00302010u);
}

}  // namespace
