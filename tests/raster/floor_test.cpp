// The floor drawer against the map drawer over a cleared DepthBuffer, and its writing of
// cells it never reads.
#include "raster/floor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "raster/mapped.h"
#include "raster/raster_fixture.h"

namespace {

using namespace raster_fixture;

TEST(FloorTriangleTest, DrawsWhatTheMapDrawerDrawsOverAClearedDepthBuffer) {
  // Random triangles, some beyond the Viewport's sides and bands, with random on-map
  // coordinates and depths; the floor drawer is given stored depths nearer than all of
  // them, which it must neither read nor keep.
  const std::vector<uint32_t> map = PatternMap();
  Numbers numbers{4242};
  const RenderBand bands[] = {{0, 30, 0, 45}, {0, 11, 0, 45}, {11, 30, 0, 45}, {29, 30, 0, 45}};
  for (int i = 0; i < 400; ++i) {
    RasterVertex corners[3];
    MapPoint coordinates[3];
    for (int k = 0; k < 3; ++k) {
      const int reach = i % 4 == 0 ? 400 : 50;
      corners[k] = Corner(numbers.NextShort(-reach / 2, reach), numbers.NextShort(-reach / 2, reach),
                          numbers.NextShort(-2000, 2000));
      coordinates[k] = {numbers.NextShort(0, 512), numbers.NextShort(0, 512)};
    }
    const RenderBand& band = bands[i % 4];
    TestScreen mapped(45, 30, kIntClear, 0x01010101);
    DrawMappedTriangle(mapped.Target(), band, corners, coordinates, map.data());
    TestScreen floor(45, 30, 0x80000000, 0x01010101);  // nearer than any depth
    DrawFloorTriangle(floor.Target(), band, corners, coordinates, map.data());
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 45; ++x) {
        const bool drawn = mapped.DepthWritten(x, y);
        ASSERT_EQ(floor.DepthWritten(x, y), drawn) << "triangle " << i << " at " << x << ", " << y;
        ASSERT_EQ(floor.Pixel(x, y), mapped.Pixel(x, y)) << "triangle " << i << " at " << x << ", " << y;
        if (drawn) {
          ASSERT_EQ(floor.IntDepth(x, y), mapped.IntDepth(x, y)) << "triangle " << i;
        }
      }
    }
    ASSERT_TRUE(floor.GuardsIntact()) << "triangle " << i;
  }
}

TEST(FloorTriangleTest, ColumnsOfEachRowGetThePixelsOfTheWholeTriangle) {
  // Random triangles as above, each row given random columns (empty, inside, across a
  // side or the whole row): inside them the pixels and depths of DrawFloorTriangle,
  // outside nothing written.
  const std::vector<uint32_t> map = PatternMap();
  Numbers numbers{977};
  const RenderBand bands[] = {{0, 30, 0, 45}, {3, 19, 5, 40}, {11, 30, 0, 45}};
  for (int i = 0; i < 300; ++i) {
    RasterVertex corners[3];
    MapPoint coordinates[3];
    for (int k = 0; k < 3; ++k) {
      const int reach = i % 4 == 0 ? 400 : 50;
      corners[k] = Corner(numbers.NextShort(-reach / 2, reach), numbers.NextShort(-reach / 2, reach),
                          5500);
      coordinates[k] = {numbers.NextShort(0, 512), numbers.NextShort(0, 512)};
    }
    FloorColumns columns[30];
    for (FloorColumns& row : columns) {
      const int32_t kind = numbers.Next(0, 4);
      const int32_t a = numbers.Next(-5, 50), b = numbers.Next(-5, 50);
      row = kind == 0 ? FloorColumns{a, a} : kind == 1 ? FloorColumns{-100, 100}
                                                       : FloorColumns{std::min(a, b), std::max(a, b)};
    }
    const RenderBand& band = bands[i % 3];
    TestScreen whole(45, 30, kIntClear, 0x01010101);
    DrawFloorTriangle(whole.Target(), band, corners, coordinates, map.data());
    TestScreen part(45, 30, kIntClear, 0x01010101);
    DrawFloorTriangleInColumns(part.Target(), band, corners, coordinates, map.data(), columns);
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 45; ++x) {
        const bool inside = x >= columns[y].left && x < columns[y].right;
        ASSERT_EQ(part.Pixel(x, y), inside ? whole.Pixel(x, y) : 0x01010101u)
            << "triangle " << i << " at " << x << ", " << y;
        ASSERT_EQ(part.IntDepth(x, y), inside ? whole.IntDepth(x, y) : int32_t{kIntClear})
            << "triangle " << i << " at " << x << ", " << y;
      }
    }
    ASSERT_TRUE(part.GuardsIntact()) << "triangle " << i;
  }
}

TEST(FloorTriangleTest, ACornerOffTheMapSkipsTheTriangle) {
  const std::vector<uint32_t> map = PatternMap();
  for (const MapPoint odd : {MapPoint{512, 0}, MapPoint{0, 512}, MapPoint{-1, 3}}) {
    TestScreen screen(10, 10, kIntClear);
    const RasterVertex corners[3] = {Corner(0, 0, 5), Corner(9, 0, 5), Corner(0, 9, 5)};
    const MapPoint coordinates[3] = {{10, 10}, odd, {10, 20}};
    DrawFloorTriangle(screen.Target(), screen.Whole(), corners, coordinates, map.data());
    EXPECT_EQ(screen.PixelsWritten(), 0) << odd.u << ", " << odd.v;
  }
}

}  // namespace
