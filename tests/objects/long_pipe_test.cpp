// The long pipe's control points, the curve's samples and the tube swept along them.
#include "objects/long_pipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/options.h"

namespace {

const std::vector<PanelButton> kStartTable(std::begin(PanelButtons), std::end(PanelButtons));

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

double Length(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

class LongPipeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::copy(kStartTable.begin(), kStartTable.end(), PanelButtons);
    SetPipeSegmentCount();
    PipeSteps = 12;
    FreeMesh();
    VertexCount = FaceCount = AttachedVertexCount = 0;
    EdgeCount = 0;
  }
  static void SetOption(ButtonIndex button, uint8_t value) { PanelButtons[button].Value = value; }
  // "Lp segs cn", "Lp Bez/Bsp" and "Lp quality" as given, through their actions.
  static void ChooseCurve(uint8_t segments, uint8_t curve, uint8_t quality) {
    SetOption(kButtonPipeSegments, segments);
    SetOption(kButtonPipeCurve, curve);
    SetOption(kButtonPipeQuality, quality);
    SetPipeSegmentCount();
    SetPipeSteps();
  }
  // The control points as an editing frame with all angles 0 and Zoom 334 places them
  // on a 964 x 668 Viewport.
  static void PlaceOnScreen() {
    for (uint32_t i = 0; i < PipeControlPointCount(); ++i) {
      const Vec3& p = PipeControlPoints[i];
      PipeScreenPoints[i] = {p.x * 334.0f + 482.0f, p.y * 334.0f + 334.0f, p.z * 334.0f};
    }
  }
};

TEST_F(LongPipeTest, StartUpLaysTwentyFivePointsOnTheUnitCircle) {
  SetPipeSegmentCount();  // "Lp segs cn" starts at " 8  "
  ASSERT_EQ(PipeSegmentCount, 8u);
  ASSERT_EQ(PipeControlPointCount(), 25u);
  const Vec3 zero = {1.0f, 0.0f, 0.0f}, six = {0.0f, 1.0f, 0.0f};
  for (const uint32_t i : {0u, 24u}) {
    EXPECT_EQ(PipeControlPoints[i].x, zero.x) << i;
    EXPECT_EQ(PipeControlPoints[i].y, zero.y) << i;
    EXPECT_EQ(PipeControlPoints[i].z, zero.z) << i;
  }
  EXPECT_EQ(PipeControlPoints[6].x, six.x);
  EXPECT_EQ(PipeControlPoints[6].y, six.y);
  EXPECT_EQ(PipeControlPoints[6].z, six.z);
  for (uint32_t i = 0; i < 25; ++i) {
    const Vec3& p = PipeControlPoints[i];
    const double angle = i * std::numbers::pi / 12.0;  // 15 degree steps
    EXPECT_NEAR(p.x, std::cos(angle), 1e-7) << i;
    EXPECT_NEAR(p.y, std::sin(angle), 1e-7) << i;
    EXPECT_EQ(p.z, 0.0f) << i;
  }
}

TEST_F(LongPipeTest, SegmentCountsGiveCirclesOfTheirStep) {
  struct Case {
    uint8_t value;
    uint32_t n, points, half;
  };
  const Case cases[] = {{0, 2, 7, 3}, {1, 4, 13, 6}, {2, 8, 25, 12}, {3, 11, 34, 17}};
  for (const Case& c : cases) {
    SetOption(kButtonPipeSegments, c.value);
    SetPipeSegmentCount();
    EXPECT_EQ(PipeSegmentCount, c.n);
    ASSERT_EQ(PipeControlPointCount(), c.points);
    for (uint32_t i = 0; i < c.points; ++i) {
      const double angle = i * std::numbers::pi / c.half;
      EXPECT_NEAR(PipeControlPoints[i].x, std::cos(angle), 1e-7) << c.n << " " << i;
      EXPECT_NEAR(PipeControlPoints[i].y, std::sin(angle), 1e-7) << c.n << " " << i;
    }
  }
  // With 34 points the step is 180 / 17 degrees and the last point lies at 349.4.
  const Vec3& last = PipeControlPoints[33];
  EXPECT_NEAR(std::atan2(last.y, last.x) * 180.0 / std::numbers::pi + 360.0, 349.41, 0.01);
}

TEST_F(LongPipeTest, SegmentAndSampleCountsOfBothKinds) {
  struct Case {
    uint8_t segments, curve, quality;
    uint32_t steps, curveSegments, samples;
  };
  const Case cases[] = {
      {2, kPipeCurveBezier, 2, 12, 8, 96},
      {2, kPipeCurveBspline, 2, 12, 22, 264},
      {3, kPipeCurveBspline, 3, 16, 31, 496},  // the largest curve
      {3, kPipeCurveBezier, 3, 16, 11, 176},
      {0, kPipeCurveBezier, 0, 4, 2, 8},
      {0, kPipeCurveBspline, 1, 8, 4, 32},
  };
  for (const Case& c : cases) {
    ChooseCurve(c.segments, c.curve, c.quality);
    EXPECT_EQ(PipeSteps, c.steps);
    EXPECT_EQ(PipeCurveSegmentCount(), c.curveSegments);
    EXPECT_EQ(PipeSampleCount(), c.samples);
  }
}

// Control points evenly spaced on a line: a Bezier segment j runs from point 3j to 3j + 3
// and its last sample is that end point exactly; a uniform B-spline reproduces the line
// with segment j running from point j + 1 to j + 2.
TEST_F(LongPipeTest, SamplesFollowTheCurveFromJustAfterEachSegmentStart) {
  ChooseCurve(1, kPipeCurveBezier, 2);  // n = 4, S = 12
  const uint32_t points = PipeControlPointCount();
  for (uint32_t i = 0; i < points; ++i) {
    PipeScreenPoints[i] = {10.0f * i + 3.0f, 200.0f - 5.0f * i, 0.5f * i};
  }
  std::vector<Vec3> samples(kMaxPipeSamples);
  SampleCurve(samples.data());
  for (uint32_t j = 0; j < PipeCurveSegmentCount(); ++j) {
    for (uint32_t k = 1; k <= 12; ++k) {
      const Vec3& s = samples[12 * j + k - 1];
      const float along = 3.0f * j + 3.0f * k / 12.0f;
      EXPECT_NEAR(s.x, 10.0f * along + 3.0f, 1e-4) << j << " " << k;
      EXPECT_NEAR(s.y, 200.0f - 5.0f * along, 1e-4) << j << " " << k;
    }
    const Vec3& end = samples[12 * j + 11];
    EXPECT_EQ(end.x, PipeScreenPoints[3 * j + 3].x) << j;
    EXPECT_EQ(end.y, PipeScreenPoints[3 * j + 3].y) << j;
    EXPECT_EQ(end.z, PipeScreenPoints[3 * j + 3].z) << j;
  }

  SetOption(kButtonPipeCurve, kPipeCurveBspline);
  SampleCurve(samples.data());
  for (uint32_t j = 0; j < PipeCurveSegmentCount(); ++j) {
    for (uint32_t k = 1; k <= 12; ++k) {
      const Vec3& s = samples[12 * j + k - 1];
      const float along = j + 1.0f + k / 12.0f;
      EXPECT_NEAR(s.x, 10.0f * along + 3.0f, 1e-4) << j << " " << k;
      EXPECT_NEAR(s.y, 200.0f - 5.0f * along, 1e-4) << j << " " << k;
      EXPECT_NEAR(s.z, 0.5f * along, 1e-5) << j << " " << k;
    }
  }
}

TEST_F(LongPipeTest, StartPipeEditScalesThePointsToUnitSizeAndMakesRoomForTheCurve) {
  SetPipeSegmentCount();
  for (uint32_t i = 0; i < PipeControlPointCount(); ++i) {
    Vec3& p = PipeControlPoints[i];
    p = {3.0f * p.x + 7.0f, 3.0f * p.y - 2.0f, 0.0f};
  }
  VertexCount = 4;  // a small Mesh with an attached part
  FaceCount = 2;
  AllocateMesh();
  AttachedVertexCount = 2;
  StartPipeEdit();
  EXPECT_EQ(PipeControlPoints[0].x, 1.0f);
  EXPECT_NEAR(PipeControlPoints[6].x, 0.0f, 1e-6);
  EXPECT_EQ(PipeControlPoints[6].y, 1.0f);
  EXPECT_EQ(PipeControlPoints[12].x, -1.0f);
  EXPECT_GE(DerivedCapacity.vertices, kMaxPipeSamples);
  EXPECT_GE(GeometryCapacity.vertices, kMaxPipeSamples);
  EXPECT_EQ(VertexCount, 96);  // "Bezr", S = 12
  EXPECT_EQ(FaceCount, kPipeEditFaceCount);
  EXPECT_EQ(AttachedVertexCount, 0);
}

TEST_F(LongPipeTest, TubeSizes) {
  struct Case {
    uint8_t segments, curve, quality;
    uint16_t vertices, faces;
  };
  const Case cases[] = {
      {2, kPipeCurveBezier, 2, 336, 656},     // N = 84
      {2, kPipeCurveBspline, 2, 1056, 2096},  // N = 264
      {3, kPipeCurveBspline, 3, 1984, 3952},  // N = 496, the largest
      {0, kPipeCurveBezier, 0, 16, 16},       // N = 4
  };
  for (const Case& c : cases) {
    ChooseCurve(c.segments, c.curve, c.quality);
    StartPipeEdit();
    PlaceOnScreen();
    AttachedVertexCount = 7;
    BuildLongPipe();
    EXPECT_EQ(VertexCount, c.vertices);
    EXPECT_EQ(FaceCount, c.faces);
    EXPECT_EQ(AttachedVertexCount, 0);
    EXPECT_GT(EdgeCount, 0u);
    float extent = 0.0f;
    for (uint32_t i = 0; i < VertexCount; ++i) {
      ASSERT_TRUE(Finite(Vertices[i])) << i;
      extent = std::max({extent, std::fabs(Vertices[i].x), std::fabs(Vertices[i].y)});
    }
    EXPECT_NEAR(extent, 1.0f, 1e-5);  // rebuilt: centred and scaled to unit size
    for (uint32_t f = 0; f < FaceCount; ++f) {
      ASSERT_LT(std::max({Faces[f].a, Faces[f].b, Faces[f].c}), VertexCount) << f;
    }
  }
}

// The square ring at a path point, as the tube's vertices give it: its centre and the
// direction of its first vertex from there, the binormal of the bend.
struct Ring {
  double cx, cy, cz, bx, by, bz;
};

Ring RingOf(uint32_t ring) {
  const Vec3* v = Vertices + kPipeRingSize * ring;
  Ring r{};
  r.cx = (double{v[0].x} + v[1].x + v[2].x + v[3].x) / 4.0;
  r.cy = (double{v[0].y} + v[1].y + v[2].y + v[3].y) / 4.0;
  r.cz = (double{v[0].z} + v[1].z + v[2].z + v[3].z) / 4.0;
  r.bx = v[0].x - r.cx, r.by = v[0].y - r.cy, r.bz = v[0].z - r.cz;
  const double length = Length(r.bx, r.by, r.bz);
  r.bx /= length, r.by /= length, r.bz /= length;
  return r;
}

// A B-spline's path ends with two points on the line of its last step. In float they
// are not quite collinear with it, and a binormal taken from that noise would turn the
// last rings half a turn against the others; the sweep keeps the last real binormal.
TEST_F(LongPipeTest, BsplineTubeEndsWithoutATwist) {
  struct Case {
    uint8_t segments, quality;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {2, 3}, {3, 0}};
  for (const Case& c : cases) {
    ChooseCurve(c.segments, kPipeCurveBspline, c.quality);
    StartPipeEdit();
    // A tilted circle, so that the plane of the curve is no axis plane.
    for (uint32_t i = 0; i < PipeControlPointCount(); ++i) {
      Vec3& p = PipeControlPoints[i];
      p = {p.x, 0.8f * p.y, 0.6f * p.y};
    }
    PlaceOnScreen();
    BuildLongPipe();
    const uint32_t rings = VertexCount / kPipeRingSize;
    const Ring first = RingOf(0);
    for (uint32_t i = 1; i < rings; ++i) {
      const Ring r = RingOf(i);
      const double turn = r.bx * first.bx + r.by * first.by + r.bz * first.bz;
      ASSERT_GT(turn, 0.999) << int{c.segments} << " " << int{c.quality} << " ring " << i;
    }
    // The last ring still sits on the curve, one step after the one before.
    const Ring last = RingOf(rings - 1), before = RingOf(rings - 2), third = RingOf(rings - 3);
    const double lastStep = Length(last.cx - before.cx, last.cy - before.cy, last.cz - before.cz);
    const double stepBefore =
        Length(before.cx - third.cx, before.cy - third.cy, before.cz - third.cz);
    EXPECT_NEAR(lastStep / stepBefore, 1.0, 0.02) << int{c.segments} << " " << int{c.quality};
  }
}

}  // namespace
