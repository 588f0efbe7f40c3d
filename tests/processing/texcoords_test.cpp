// Texture coordinates by the four projections of "tex. mapp.".
#include "processing/texcoords.h"

#include <gtest/gtest.h>

#include "mesh/mesh.h"
#include "mesh/options.h"

namespace {

struct Case {
  Vec3 vertex;
  int16_t u, v;
};

class TexCoordsTest : public testing::Test {
 protected:
  void SetUp() override { savedMapping_ = PanelButtons[kButtonTexMapping].Value; }
  void TearDown() override {
    PanelButtons[kButtonTexMapping].Value = savedMapping_;
    FreeMesh();
    VertexCount = 0;
    FaceCount = 0;
  }

  // Projects the vertices of the cases with mapping value `mapping` and checks each.
  // The last case sits in the spare record after the last vertex.
  static void ExpectProjection(uint8_t mapping, std::initializer_list<Case> cases) {
    VertexCount = static_cast<uint16_t>(cases.size() - 1);
    FaceCount = 0;
    AllocateMesh();
    int i = 0;
    for (const Case& c : cases) Vertices[i++] = c.vertex;
    PanelButtons[kButtonTexMapping].Value = mapping;
    ComputeTexCoords();
    i = 0;
    for (const Case& c : cases) {
      EXPECT_EQ(TexCoords[i].u, c.u) << "mapping " << int{mapping} << " vertex " << i;
      EXPECT_EQ(TexCoords[i].v, c.v) << "mapping " << int{mapping} << " vertex " << i;
      ++i;
    }
  }

 private:
  uint8_t savedMapping_ = 0;
};

TEST_F(TexCoordsTest, PlanarProjectionsTakeTheirSwappedAxes) {
  const Vec3 p{0.5f, -1.0f, 0.25f};
  const float half = 0.5f / 256.0f, oneAndHalf = 1.5f / 256.0f;  // 256.5 and 257.5
  ExpectProjection(0, {{p, 384, 0}, {{1.0f, half, 0.0f}, 512, 256}, {{oneAndHalf, -1.0f, 0.0f}, 258, 0}});
  ExpectProjection(1, {{p, 0, 320}, {{0.0f, 1.0f, half}, 512, 256}, {{0.0f, oneAndHalf, -0.5f}, 258, 128}});
  ExpectProjection(2, {{p, 320, 0}, {{0.0f, half, 1.0f}, 512, 256}, {{0.0f, 0.75f, oneAndHalf}, 258, 448}});
}

TEST_F(TexCoordsTest, SphericalProjection) {
  // The elevation is taken against the full length: (1, 1, 0) lies at 45 degrees of
  // longitude but at atan2(1, sqrt 2) of elevation.
  ExpectProjection(3, {{{0.0f, 0.0f, 1.0f}, 256, 256},
                       {{1.0f, 0.0f, 0.0f}, 320, 256},
                       {{0.0f, 1.0f, 0.0f}, 256, 320},
                       {{-1.0f, 0.0f, 0.0f}, 192, 256},
                       {{0.0f, -1.0f, 0.0f}, 256, 192},
                       {{1.0f, 1.0f, 0.0f}, 320, 306},
                       {{0.5f, 0.0f, 0.5f}, 288, 256},
                       {{0.0f, 0.0f, -1.0f}, 384, 256}});
}

}  // namespace
