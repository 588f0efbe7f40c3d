// The swept objects of the profile, their shared steps and the square-tube sweep.
#include "objects/sweeps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "mesh/matrix.h"
#include "mesh/mesh.h"
#include "mesh/options.h"
#include "objects/profile.h"
#include "objects/solids.h"
#include "processing/derived.h"

// Every operator new of the test program counts here, so that a test can tell that a
// call allocated nothing.
namespace {
// Constant-initialised, so it is ready before any static constructor allocates, and atomic, so
// that allocations from other threads do not lose counts.
std::atomic<uint64_t> NewCalls{0};
}  // namespace

// The default array form of new calls this one, so vectors and arrays are counted too; a direct
// malloc is not. malloc(0) may return null, which would be taken for a failure here, so an empty
// request asks for one byte.
void* operator new(std::size_t size) {
  ++NewCalls;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// The replacement new takes its blocks from malloc, so free is the matching release;
// the compiler cannot see that through the replacement.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace {

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The tolerance is absolute and applies to each coordinate by itself, not to the distance between
// the points.
void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance, const char* what,
                int i) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what << " " << i;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what << " " << i;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what << " " << i;
}

// Exact comparison, except that 0 and -0 count as equal, so the sign of a zero coordinate is not
// tested.
void ExpectEqual(const Vec3& actual, const Vec3& expected, int i) {
  EXPECT_EQ(actual.x, expected.x) << i;
  EXPECT_EQ(actual.y, expected.y) << i;
  EXPECT_EQ(actual.z, expected.z) << i;
}

// Squares are summed in double so that the rounding of the check stays far below the float
// tolerances it is compared with.
double Length(const Vec3& v) {
  return std::sqrt(double{v.x} * v.x + double{v.y} * v.y + double{v.z} * v.z);
}

Vec3 Scaled(const Vec3& v, float factor) { return {v.x * factor, v.y * factor, v.z * factor}; }

// A profile of two arcs with distinct samples, the default axis handles, no turns.
class SweepsTest : public ::testing::Test {
 protected:
  // The tests overwrite these globals, which other tests in the same program may read; TearDown
  // puts the saved values back.
  void SetUp() override {
    std::memcpy(savedPoints_, ProfilePoints, sizeof savedPoints_);
    std::memcpy(savedHandles_, AxisHandles, sizeof savedHandles_);
    std::memcpy(savedAngles_, SegmentAngles, sizeof savedAngles_);
    savedObject_ = PanelButtons[kButtonCurrentObject].Value;
    ResetProfile();
  }
  // y rises from sample to sample, to 190 at the end of the first arc and then from above 220 to
  // 350 in the second, so no two samples coincide. Tests that change the inputs in a loop call
  // this again to start each pass alike.
  static void ResetProfile() {
    for (int i = 0; i < kProfileSteps; ++i) {
      const float t = static_cast<float>(i + 1) / kProfileSteps;
      ProfilePoints[i] = {120.0f + 90.0f * std::sin(3.0f * t), 40.0f + 150.0f * t, 0.0f};
      ProfilePoints[kProfileSteps + i] = {210.0f + 60.0f * std::cos(2.0f * t), 220.0f + 130.0f * t,
                                          0.0f};
    }
    // The array has one entry more than the profile has points, and it is set as well so that no
    // pass sees a leftover value.
    ProfilePoints[kProfilePointCount] = {0.0f, 0.0f, 0.0f};
    AxisHandles[0] = {15, 15};
    AxisHandles[1] = {30, 30};
    std::memset(SegmentAngles, 0, sizeof SegmentAngles);
    // A build whose axis handles coincide keeps the direction found before, so a value left by
    // another test would change its result.
    AxisDirection = {0.0f, 1.0f, 0.0f};
  }
  void TearDown() override {
    FreeMesh();
    VertexCount = FaceCount = 0;
    AttachedVertexCount = 0;
    std::memcpy(ProfilePoints, savedPoints_, sizeof savedPoints_);
    std::memcpy(AxisHandles, savedHandles_, sizeof savedHandles_);
    std::memcpy(SegmentAngles, savedAngles_, sizeof savedAngles_);
    PanelButtons[kButtonCurrentObject].Value = savedObject_;
    AxisDirection = {0.0f, 1.0f, 0.0f};
  }
  static void SetObject(uint8_t value) { PanelButtons[kButtonCurrentObject].Value = value; }

 private:
  Vec3 savedPoints_[kProfilePointCount + 1];
  EditorPoint savedHandles_[2];
  int32_t savedAngles_[2][3];
  uint8_t savedObject_ = 0;
};

// A Mesh of unit size whose every value is finite and whose faces name its vertices.
void ExpectSoundMesh(const char* what) {
  // The ASSERT macros leave just this helper, not the test that called it, so a caller goes on
  // after a failure here. Normals and edges are read as they stand: derived data has to be up to
  // date before the call.
  float largest = 0.0f;
  for (uint32_t i = 0; i < VertexCount; ++i) {
    ASSERT_TRUE(Finite(Vertices[i])) << what << " vertex " << i;
    ASSERT_TRUE(Finite(VertexNormals[i])) << what << " normal " << i;
    // fmax drops a NaN argument, so a broken vertex would go unnoticed here without the finite
    // check before it.
    largest = std::fmax(largest,
                        std::fmax(std::fabs(Vertices[i].x),
                                  std::fmax(std::fabs(Vertices[i].y), std::fabs(Vertices[i].z))));
  }
  for (uint32_t i = 0; i < FaceCount; ++i) {
    ASSERT_TRUE(Finite(FaceNormals[i])) << what << " face normal " << i;
    ASSERT_LT(std::max({Faces[i].a, Faces[i].b, Faces[i].c}), VertexCount) << what << " face " << i;
  }
  EXPECT_GT(EdgeCount, 0u) << what;
  // 1 within the rounding of the scale, or 0 for a Mesh that is one point.
  EXPECT_TRUE(std::fabs(largest - 1.0f) <= 1e-6f || largest == 0.0f) << what << " " << largest;
}

TEST_F(SweepsTest, ObjectCounts) {
  struct Case {
    const char* name;
    void (*build)();
    uint16_t vertices, faces;
    uint32_t segmentVertices;  // SegmentVertexCount afterwards; 0: left as it was
  };
  // "r.s." has 2 segments of 12 steps with 12 points, 288 vertices, and 2 * (11 * 11 * 2 + 11 * 2)
  // = 528 faces. "pipe" has 2 segments of 11 rings with 12 vertices, 264, and 240 + 216 faces.
  // "r.sp" joins one pipe segment and one surface segment: 132 + 144 vertices and 240 + 264 faces.
  const Case cases[] = {
      {"hrt ", BuildHeart, 76, 108, 0},
      {"tetr", BuildTetrahedron, 4, 4, 0},
      {"r.s.", AllocateAndBuildRotationSurface, 288, 528, 0},
      {"pipe", BuildPipe, 264, 456, 132},
      {"r.sp", BuildPipeAndSurface, 276, 504, 132},
  };
  for (const Case& c : cases) {
    // Cleared before each build so that a leftover 132 from the pipe cannot pass for a value set
    // by this builder.
    SegmentVertexCount = 0;
    // A nonzero start value shows that the builder itself clears the count of attached vertices.
    AttachedVertexCount = 2;
    c.build();
    EXPECT_EQ(VertexCount, c.vertices) << c.name;
    EXPECT_EQ(FaceCount, c.faces) << c.name;
    EXPECT_EQ(SegmentVertexCount, c.segmentVertices) << c.name;
    EXPECT_EQ(AttachedVertexCount, 0) << c.name;
    // Builders such as BuildHeart leave raw coordinates; the unit size, normals and edges that the
    // next check wants come from this call.
    RebuildDerivedData();
    ExpectSoundMesh(c.name);
  }
  // The capacity is larger than the 288 vertices and 528 faces in use, so this test looks at the
  // reserved sizes apart from the counts.
  AllocateAndBuildRotationSurface();
  EXPECT_EQ(GeometryCapacity.vertices, 360u);
  EXPECT_EQ(GeometryCapacity.faces, 576u);
}

// The order of the faces: the grid of each segment, then its closing strip ("r.s.") or
// the seams of all its rows ("pipe"); "r.sp" puts its surface after the 132 pipe vertices.
TEST_F(SweepsTest, FaceOrder) {
  struct Case {
    void (*build)();
    uint32_t face;
    Face expected;
  };
  // An "r.s." segment fills faces 0-241 with its grid and 242-263 with the strip from its last
  // step back to its first, so the second starts at face 264 and vertex 144. A "pipe" segment has
  // 10 * 11 * 2 = 220 grid faces and 20 seam faces. The grid of the second starts at its second
  // ring, vertex 144 and not 132, which leaves 198 grid faces up to 437 and 18 seam faces up to
  // 455.
  const Case cases[] = {
      {BuildRotationSurface, 0, {0, 12, 1}},
      {BuildRotationSurface, 1, {1, 12, 13}},
      {BuildRotationSurface, 241, {131, 142, 143}},
      {BuildRotationSurface, 242, {0, 1, 132}},
      {BuildRotationSurface, 243, {132, 1, 133}},
      {BuildRotationSurface, 263, {142, 11, 143}},
      {BuildRotationSurface, 264, {144, 156, 145}},
      {BuildRotationSurface, 527, {286, 155, 287}},
      {BuildPipe, 0, {0, 12, 1}},
      {BuildPipe, 1, {12, 13, 1}},
      {BuildPipe, 219, {130, 131, 119}},
      {BuildPipe, 220, {0, 11, 12}},
      {BuildPipe, 221, {12, 11, 23}},
      {BuildPipe, 239, {120, 119, 131}},
      {BuildPipe, 240, {144, 156, 145}},
      {BuildPipe, 438, {144, 155, 156}},
      {BuildPipe, 455, {252, 251, 263}},
      {BuildPipeAndSurface, 239, {120, 119, 131}},
      {BuildPipeAndSurface, 240, {132, 144, 133}},
      {BuildPipeAndSurface, 503, {274, 143, 275}},
  };
  for (const Case& c : cases) {
    c.build();
    const Face& face = Faces[c.face];
    EXPECT_EQ(face.a, c.expected.a) << c.face;
    EXPECT_EQ(face.b, c.expected.b) << c.face;
    EXPECT_EQ(face.c, c.expected.c) << c.face;
  }
}

TEST(AxisRotation, TurnsCounterClockwiseSeenFromTheAxisTip) {
  struct Case {
    Vec3 axis;
    float sine, cosine;
    Vec3 point, expected;
  };
  const float third = 1.0f / 3.0f;
  // Its squares are 1/9 + 4/9 + 4/9 = 1. An axis off the coordinate axes brings in the mixed terms
  // of the matrix, which the quarter turns above leave at zero.
  const Vec3 tilted = {third, 2 * third, 2 * third};  // unit
  const float s = std::sin(0.7f), c = std::cos(0.7f);
  // A point perpendicular to the tilted axis goes to p cos + (u x p) sin.
  const Vec3 across = {2 * third, third, -2 * third};
  // The full rotation formula has a third term along the axis, scaled by the dot product of axis
  // and point. Here that is 2/9 + 2/9 - 4/9 = 0, so two terms are enough.
  const Vec3 turned = {across.x * c + VecCross(tilted, across).x * s,
                       across.y * c + VecCross(tilted, across).y * s,
                       across.z * c + VecCross(tilted, across).z * s};
  // AxisRotation takes the sine and cosine rather than an angle, so quarter and half turns can be
  // given exactly. The half turn about z takes (1, 2, 3) to (-1, -2, 3).
  const Case cases[] = {
      {{0, 0, 1}, 1, 0, {1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, 1, 0, {0, 1, 0}, {0, 0, 1}},
      {{0, 1, 0}, 1, 0, {0, 0, 1}, {1, 0, 0}}, {{0, 0, 1}, 0, -1, {1, 2, 3}, {-1, -2, 3}},
      {tilted, s, c, tilted, tilted},          {tilted, s, c, across, turned},
  };
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    Vec3 out{};
    TransformPoints(AxisRotation(cases[i].axis, cases[i].sine, cases[i].cosine), &cases[i].point,
                    &out, 1);
    ExpectNear(out, cases[i].expected, 1e-6f, "case", i);
  }
}

TEST(RevolveSegment, StepKTurnsBy90MinusThirtyKDegrees) {
  // With one point off the origin, its copies stand out: point i of step k is at 12 * k + i, so
  // this one appears at 0, 12, 24 and so on.
  Vec3 profile[kSweepSteps] = {};
  profile[0] = {1, 0, 0};
  Vec3 block[kSegmentBlock];
  RevolveSegment(profile, {0, 0, 1}, block);
  // Steps 0, 3 and 6 are compared exactly, so their sines and cosines have to be true 0, 1 and -1;
  // a float cosine of pi / 2 is slightly off zero and would fail.
  ExpectEqual(block[0], {0, 1, 0}, 0);    // step 0: 90 degrees
  ExpectEqual(block[36], {1, 0, 0}, 3);   // step 3: 0 degrees
  ExpectEqual(block[72], {0, -1, 0}, 6);  // step 6: -90 degrees
  ExpectNear(block[12], {0.5f, std::sqrt(3.0f) / 2, 0}, 1e-7f, "step", 1);
  // The axis passes through the origin, so a profile point lying there stays put at every step.
  ExpectEqual(block[13], {0, 0, 0}, 13);
}

TEST(PipeRing, CentredOnTheMidpointPerpendicularToTheTangent) {
  Vec3 ring[kSweepSteps];
  // Vertices are numbered from k = 1, so entry k - 1 holds the angle 30 * k: entry 2 is at 90
  // degrees, 5 at 180, and the last one, 11, at 360 rather than 0.
  PipeRing({0, 0, 0}, {2, 0, 0}, {1, 0, 0}, 1.0f, ring);
  ExpectEqual(ring[2], {1, 0, 1}, 3);
  ExpectEqual(ring[5], {1, 1, 0}, 6);
  ExpectEqual(ring[11], {1, -1, 0}, 12);

  // m + r cos(30 k) (t.y, -t.x, 0) + r sin(30 k) (0, 0, 1) for a slanted leg.
  const Vec3 p = {10, 20, 0}, q = {13, 24, 0}, t = {0.6f, 0.8f, 0};
  // The leg is a 3-4-5 triangle, which makes t = (0.6, 0.8, 0) its unit tangent and (11.5, 22, 0)
  // the midpoint.
  PipeRing(p, q, t, 2.0f, ring);
  for (int k = 1; k <= 12; ++k) {
    const double angle = k * M_PI / 6;
    const Vec3 expected = {static_cast<float>(11.5 + 2 * std::cos(angle) * 0.8),
                           static_cast<float>(22.0 - 2 * std::cos(angle) * 0.6),
                           static_cast<float>(2 * std::sin(angle))};
    ExpectNear(ring[k - 1], expected, 2e-5f, "k", k);
  }
}

// The block of a fixed profile revolved about the default axis.
std::vector<Vec3> RevolvedBlock() {
  Vec3 profile[kSweepSteps];
  // Most of these values have no exact binary form, so taking a centre away and adding it back
  // rounds in some of them. The zero-angle test below needs that to see that the turn really runs.
  for (int i = 0; i < 12; ++i) profile[i] = {37.3f + 11.7f * i, 251.9f - 7.1f * i * i / 3.0f, 0.0f};
  std::vector<Vec3> block(kSegmentBlock);
  RevolveSegment(profile, {0.70710677f, 0.70710677f, 0}, block.data());
  return block;
}

TEST(TurnSegment, AtAngleZeroMovesAVertexByOneRoundingAtMost) {
  const std::vector<Vec3> before = RevolvedBlock();
  std::vector<Vec3> after = before;
  const int32_t angles[3] = {0, 0, 0};
  TurnSegment(after.data(), kSegmentBlock, angles);
  // The box is found here again from the untouched copy, because TurnSegment turns about the
  // centre of the block's own bounding box.
  float low[3] = {before[0].x, before[0].y, before[0].z}, high[3] = {low[0], low[1], low[2]};
  for (const Vec3& v : before) {
    const float values[3] = {v.x, v.y, v.z};
    for (int a = 0; a < 3; ++a) {
      low[a] = std::fmin(low[a], values[a]);
      high[a] = std::fmax(high[a], values[a]);
    }
  }
  int moved = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    const float b[3] = {before[i].x, before[i].y, before[i].z};
    const float a[3] = {after[i].x, after[i].y, after[i].z};
    for (int axis = 0; axis < 3; ++axis) {
      // Written as half the extent plus the low side, since the comparison below is exact and (low
      // + high) / 2 could round to another float.
      const float centre = (high[axis] - low[axis]) / 2.0f + low[axis];
      const float shifted = b[axis] - centre;
      EXPECT_EQ(a[axis], shifted + centre) << i << " " << axis;  // the turn is applied
      // The allowance is one float step at the larger of value and centre. Near 200, for instance,
      // the step is 2^-16, about 0.000015.
      const float bound = std::fmax(std::fabs(b[axis]), std::fabs(centre));
      EXPECT_LE(std::fabs(a[axis] - b[axis]), std::nextafter(bound, INFINITY) - bound) << i;
      moved += a[axis] != b[axis];
    }
  }
  EXPECT_GT(moved, 0) << "the profile should have values that do not survive the round trip";
}

TEST(TurnSegment, QuarterTurnsAboutTheBoxCentre) {
  struct Case {
    int32_t angles[3];  // about z, y, x
    Vec3 expected;      // where (2, 0, 0) goes; the box centre is (1, 0.5, 0.5)
  };
  // A full turn is 256 units, so 64 is 90 degrees. The point lies at (1, -0.5, -0.5) from the
  // centre; about z that becomes (0.5, 1, -0.5), and with the centre added back (1.5, 1.5, 0).
  const Case cases[] = {
      {{64, 0, 0}, {1.5f, 1.5f, 0.0f}},   // x -> y about z
      {{0, 64, 0}, {0.5f, 0.0f, -0.5f}},  // x -> -z about y
      {{0, 0, 64}, {2.0f, 1.0f, 0.0f}},   // y -> z about x
  };
  for (const Case& c : cases) {
    // The first two vertices span the box from (0, 0, 0) to (2, 1, 1). The third is one of its
    // corners, so it does not shift the centre.
    Vec3 block[3] = {{0, 0, 0}, {2, 1, 1}, {2, 0, 0}};
    TurnSegment(block, 3, c.angles);
    ExpectNear(block[2], c.expected, 1e-6f, "case", static_cast<int>(&c - cases));
  }
}

// Ring i of a square tube: centred on path[i], perpendicular to the tangent, vertex 0 at
// radius along the binormal, the square of side radius sqrt 2 wound about the tangent.
void ExpectSquareRing(const Vec3* ring, const Vec3& centre, const Vec3& tangent,
                      const Vec3& binormal, float radius, int i) {
  // Tolerances grow with the radius, as float rounding does.
  ExpectNear(VecSub(ring[0], centre), Scaled(binormal, radius), 2e-5f * radius, "binormal ring", i);
  // The second corner lies along tangent x binormal; this fixes the sense of winding, which
  // lengths and right angles alone would leave open.
  ExpectNear(VecSub(ring[1], centre), Scaled(VecCross(tangent, binormal), radius), 2e-5f * radius,
             "second corner ring", i);
  for (int k = 0; k < 4; ++k) {
    const Vec3 offset = VecSub(ring[k], centre);
    EXPECT_NEAR(Length(offset), radius, 2e-5 * radius) << i << " " << k;
    EXPECT_NEAR(VecDot(offset, tangent), 0.0f, 2e-5f * radius) << i << " " << k;
    // The remainder takes corner 3 back to corner 0, so the closing side is measured too.
    EXPECT_NEAR(Length(VecSub(ring[(k + 1) % 4], ring[k])), radius * std::sqrt(2.0), 4e-5 * radius);
  }
}

// Callers below read an all-zero result as a repeated path point, so they count on VecNormalize
// leaving a zero vector at zero.
Vec3 Unit(Vec3 v) {
  VecNormalize(v);
  return v;
}

TEST(SweepSquareTube, ThreeRingsGiveTwelveVerticesAndEightFaces) {
  // A sweep of n rings reads n + 2 points, because ring i takes its tangent and bend from points
  // i, i + 1 and i + 2.
  const Vec3 path[5] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 2, 1}, {3, 2, 3}};
  Vec3 vertices[12];
  Face faces[8];
  const TubeCounts counts = SweepSquareTube(path, 3, 4, 0.5f, vertices, faces);
  EXPECT_EQ(counts.vertices, 12u);
  EXPECT_EQ(counts.faces, 8u);
  // Faces join rings 0 and 1; ring 2, vertices 8 to 11, gets its vertices but no faces, hence
  // (rings - 2) * 8. The last two faces close the tube from corner 3 to corner 0 and split their
  // cell along 3-4, where the pattern of the others would give 0-7.
  const Face expected[8] = {{0, 1, 4}, {5, 4, 1}, {1, 2, 5}, {6, 5, 2},
                            {2, 3, 6}, {7, 6, 3}, {3, 4, 7}, {0, 4, 3}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(faces[i].a, expected[i].a) << i;
    EXPECT_EQ(faces[i].b, expected[i].b) << i;
    EXPECT_EQ(faces[i].c, expected[i].c) << i;
  }
  // Two rings are the smallest case of that count and give (2 - 2) * 8 = 0 faces.
  EXPECT_EQ(SweepSquareTube(path, 2, 4, 0.5f, vertices, faces).faces, 0u);
}

TEST(SweepSquareTube, RingsFollowABentPath) {
  constexpr uint32_t kRings = 8;
  Vec3 path[kRings + 2];
  for (uint32_t i = 0; i < kRings + 2; ++i) {
    const float a = 0.4f * i;
    // A helix bends at every point and leaves its plane, so each ring has a binormal of its own
    // and no fallback comes into play.
    path[i] = {30.0f * std::cos(a), 30.0f * std::sin(a), 4.0f * i};  // a helix
  }
  Vec3 vertices[kRings * 4];
  Face faces[(kRings - 2) * 8];
  const TubeCounts counts = SweepSquareTube(path, kRings, 4, 15.15f, vertices, faces);
  EXPECT_EQ(counts.vertices, kRings * 4);
  EXPECT_EQ(counts.faces, (kRings - 2) * 8);
  for (uint32_t i = 0; i < kRings; ++i) {
    // The ring stands across the leg that starts at its point, not across the average of the legs
    // on both sides.
    const Vec3 t1 = Unit(VecSub(path[i + 1], path[i]));
    const Vec3 t2 = Unit(VecSub(path[i + 2], path[i + 1]));
    ExpectSquareRing(vertices + 4 * i, path[i], t1, Unit(VecCross(t1, t2)), 15.15f,
                     static_cast<int>(i));
  }
}

// Straight stretches keep the binormal of the ring before (at the start: one across the
// tangent); repeated points keep the tangent before (at the start: the first one after).
TEST(SweepSquareTube, StraightAndRepeatedPointsStayFinite) {
  struct Case {
    const char* name;
    std::vector<Vec3> path;
  };
  // Straight legs have a zero cross product and repeated points a zero leg; dividing by either
  // length would spread NaN through the rings. The last path has neither a tangent nor a bend
  // anywhere.
  const Case cases[] = {
      {"straight", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0}, {5, 5, 0}}},
      {"bend, then straight", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, 4, 0}}},
      {"repeated", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 1, 0}, {3, 3, 0}}},
      {"one point", {{4, 5, 6}, {4, 5, 6}, {4, 5, 6}, {4, 5, 6}, {4, 5, 6}}},
  };
  for (const Case& c : cases) {
    // Unsigned arithmetic: a path needs at least four points, or n - 2 wraps around in the size of
    // the face array. The shortest here has five, so n = 3 and there are 8 faces.
    const uint32_t n = static_cast<uint32_t>(c.path.size()) - 2;
    std::vector<Vec3> vertices(n * 4);
    std::vector<Face> faces((n - 2) * 8);
    SweepSquareTube(c.path.data(), n, 4, 2.0f, vertices.data(), faces.data());
    Vec3 tangent = {1, 0, 0};
    // Looks for the first leg of nonzero length, which stands in for the tangent while the path
    // starts with repeated points. If there is none, the x axis stays.
    for (uint32_t j = 0; j <= n; ++j) {
      const Vec3 leg = Unit(VecSub(c.path[j + 1], c.path[j]));
      if (leg.x != 0 || leg.y != 0 || leg.z != 0) {
        tangent = leg;
        break;
      }
    }
    // On a straight start more than one direction across the tangent would do, so the one the
    // sweep chose is taken over from its first ring. ExpectSquareRing still tests that it is
    // perpendicular.
    Vec3 binormal = VecSub(vertices[0], c.path[0]);
    VecNormalize(binormal);
    for (uint32_t i = 0; i < n; ++i) {
      SCOPED_TRACE(c.name);
      for (uint32_t k = 0; k < 4; ++k) ASSERT_TRUE(Finite(vertices[4 * i + k])) << i;
      const Vec3 leg = Unit(VecSub(c.path[i + 1], c.path[i]));
      if (leg.x != 0 || leg.y != 0 || leg.z != 0) tangent = leg;
      const Vec3 next = Unit(VecSub(c.path[i + 2], c.path[i + 1]));
      const Vec3 bend =
          VecCross(tangent, next.x != 0 || next.y != 0 || next.z != 0 ? next : tangent);
      // Both factors are unit vectors, so the squared length is the squared sine of the bend and
      // the limit means a sine of 1e-5. In "bend, then straight", ring 0 sets (0, 0, 1), and ring
      // 1 has parallel legs and keeps it.
      if (VecDot(bend, bend) >= 1e-10f) binormal = Unit(bend);
      ExpectSquareRing(vertices.data() + 4 * i, c.path[i], tangent, binormal, 2.0f,
                       static_cast<int>(i));
    }
  }
}

TEST_F(SweepsTest, CoincidingPointsAndHandlesGiveFiniteObjects) {
  // Handles at (15, 15) and (30, 30) give (15, 15) divided by its length, about 0.7071 in x and y.
  // This build has to come first, because the ones with coinciding handles reuse that direction.
  BuildRotationSurface();  // A != B: the axis direction is taken from the handles
  EXPECT_NEAR(AxisDirection.x, 0.70710677f, 1e-6f);
  EXPECT_NEAR(AxisDirection.y, 0.70710677f, 1e-6f);
  for (Vec3& point : ProfilePoints) point = {123, 45, 0};
  ProfilePoints[kProfilePointCount] = {0, 0, 0};
  AxisHandles[0] = AxisHandles[1] = {77, 88};
  for (void (*build)() : {BuildRotationSurface, BuildPipe, BuildPipeAndSurface}) {
    build();
    // RebuildDerivedData is not called in between, so the builders themselves have to leave unit
    // size, finite normals and an edge list.
    ExpectSoundMesh("coinciding");
    for (uint32_t i = 0; i <= VertexCount; ++i) {
      EXPECT_GE(TexCoords[i].u, 0) << i;
      EXPECT_LE(TexCoords[i].u, 512) << i;
    }
  }
  EXPECT_NEAR(AxisDirection.x, 0.70710677f, 1e-6f) << "coinciding handles keep the direction";

  // Before any axis was seen, coinciding handles turn about (0, 1, 0): every step of a
  // revolved point keeps its y.
  AxisDirection = {0, 1, 0};
  // One point away from the others keeps the surface from shrinking to a single point, which would
  // make the comparison of heights empty.
  ProfilePoints[3] = {300, 45, 0};
  BuildRotationSurface();
  EXPECT_EQ(AxisDirection.y, 1.0f);
  // Vertex 12 * k + 3 is this point at step k. Scaling to unit size treats equal heights alike, so
  // exact equality still holds afterwards.
  for (uint32_t k = 1; k < kSweepSteps; ++k) EXPECT_EQ(Vertices[12 * k + 3].y, Vertices[3].y) << k;
}

// Drags regenerate in place: no allocation, the same arrays, new geometry.
TEST_F(SweepsTest, RegenerationAllocatesNothing) {
  struct Case {
    uint8_t object;
    void (*build)();
  };
  for (const Case& c :
       {Case{kObjectRotationSurface, AllocateAndBuildRotationSurface}, Case{kObjectPipe, BuildPipe},
        Case{kObjectPipeAndSurface, BuildPipeAndSurface}}) {
    // The previous pass moved a point, a handle and two angles; without this the next object would
    // start from them and the changes below would alter less.
    ResetProfile();
    // RegenerateProfileObject takes no argument and picks the object from this button, so it has
    // to match the builder called next.
    SetObject(c.object);
    c.build();
    RebuildDerivedData();
    // The addresses are taken after the first full build, when every array has its final place. An
    // array that was freed and allocated again would normally show up as a changed pointer.
    const void* arrays[8] = {Vertices,      Faces,          Edges,          FaceNormals,
                             VertexNormals, RotatedNormals, ScreenVertices, TexCoords};
    const std::vector<Vec3> before(Vertices, Vertices + VertexCount);
    const uint32_t edges = EdgeCount;
    // One input of each kind changes: a profile point, an axis handle and an angle in both
    // segments.
    ProfilePoints[2].x += 40.0f;
    AxisHandles[1] = {60, 20};
    SegmentAngles[0][0] = 44;
    SegmentAngles[1][1] = 246;
    // Read right before the call, since the vector above and the test macros allocate as well;
    // just the difference across the regeneration matters.
    const uint64_t newCalls = NewCalls;
    RegenerateProfileObject();
    EXPECT_EQ(NewCalls - newCalls, 0u) << int{c.object};
    const void* after[8] = {Vertices,      Faces,          Edges,          FaceNormals,
                            VertexNormals, RotatedNormals, ScreenVertices, TexCoords};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(after[i], arrays[i]) << int{c.object} << " array " << i;
    // An ASSERT, because the byte comparison that follows reads as many vertices as the old copy
    // holds.
    ASSERT_EQ(VertexCount, before.size());
    EXPECT_NE(std::memcmp(Vertices, before.data(), before.size() * sizeof(Vec3)), 0)
        << int{c.object};
    EXPECT_EQ(EdgeCount, edges);
    ExpectSoundMesh("regenerated");
  }
  // The button now names an object that is not swept from the profile, so the call has to leave
  // the tetrahedron's 4 vertices alone.
  SetObject(2);  // "tetr": nothing to regenerate
  BuildTetrahedron();
  RegenerateProfileObject();
  EXPECT_EQ(VertexCount, 4);
}

// A regeneration over a Mesh that another producer made (a file loaded while the profile
// object was chosen, an appended part) rebuilds the edge list for its own faces.
TEST_F(SweepsTest, RegenerationOverAnotherMeshRebuildsTheEdgeList) {
  SetObject(kObjectPipe);
  BuildPipe();
  RebuildDerivedData();
  // A copy is needed, as the heart's own edge list takes the place of this one below.
  const std::vector<Edge> pipeEdges(Edges, Edges + EdgeCount);
  // The button still says pipe while the Mesh holds the heart, with 76 vertices instead of 264.
  // Edges kept from it would belong to the wrong faces.
  BuildHeart();
  RebuildDerivedData();
  AttachedVertexCount = 30;
  RegenerateProfileObject();
  ASSERT_EQ(EdgeCount, pipeEdges.size());
  // Compared entry by entry, so the rebuilt list must match in order as well as in content.
  for (size_t i = 0; i < pipeEdges.size(); ++i) {
    EXPECT_EQ(Edges[i].first, pipeEdges[i].first) << i;
    EXPECT_EQ(Edges[i].second, pipeEdges[i].second) << i;
  }
  EXPECT_EQ(AttachedVertexCount, 0);
}

}  // namespace
