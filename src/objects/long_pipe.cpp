// The long pipe's control points, the curve's samples and the tube swept along them.
#include "objects/long_pipe.h"

#include <algorithm>
#include <iterator>

#include "mesh/matrix.h"
#include "objects/sweeps.h"
#include "processing/derived.h"

uint32_t PipeSegmentCount = 8;
uint32_t PipeSteps = 12;  // while "Lp quality" starts at "1   ": its first press gives 8
Vec3 PipeControlPoints[kMaxPipeControlPoints + 1] = {};
Vec3 PipeScreenPoints[kMaxPipeControlPoints + 1] = {};

namespace {

constexpr uint32_t kSegmentCounts[] = {2, 4, 8, 11};  // by the "Lp segs cn" value
constexpr uint32_t kStepsPerQuality = 4;
constexpr uint32_t kSweepLookAhead = 2;  // the sweep reads two points past its last ring
constexpr float kSixth = 1.0f / 6.0f;

// The path of the last build: at most every sample of the largest curve and the two
// points that continue it.
Vec3 PipePath[kMaxPipeSamples + kSweepLookAhead];

struct CurveWeights {
  float w0, w1, w2, w3;
};

// The Bernstein polynomials of degree 3, each power formed first, then the products
// left to right.
CurveWeights BezierWeights(float t) {
  const float u = 1.0f - t;
  return {u * u * u, 3.0f * t * (u * u), 3.0f * (t * t) * u, t * t * t};
}

// The uniform cubic B-spline basis in its expanded forms, each times the float 1/6.
CurveWeights BsplineWeights(float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  return {(1.0f - 3.0f * t + 3.0f * t2 - t3) * kSixth, (4.0f - 6.0f * t2 + 3.0f * t3) * kSixth,
          (1.0f + 3.0f * t + 3.0f * t2 - 3.0f * t3) * kSixth, t3 * kSixth};
}

// w0 p0 + w1 p1 + w2 p2 + w3 p3 per coordinate, summed left to right.
float Blend(const CurveWeights& w, float p0, float p1, float p2, float p3) {
  return w.w0 * p0 + w.w1 * p1 + w.w2 * p2 + w.w3 * p3;
}

Vec3 CurvePoint(const CurveWeights& w, const Vec3* p) {
  return {Blend(w, p[0].x, p[1].x, p[2].x, p[3].x), Blend(w, p[0].y, p[1].y, p[2].y, p[3].y),
          Blend(w, p[0].z, p[1].z, p[2].z, p[3].z)};
}

bool BsplineChosen() { return Option(kButtonPipeCurve) == kPipeCurveBspline; }

// The curve's samples into PipePath and the two points that the sweep looks ahead to;
// returns N, the rings of the tube.
uint32_t StagePipePath() {
  SampleCurve(PipePath);
  if (!BsplineChosen()) return (PipeSegmentCount - 1) * PipeSteps;
  // A B-spline's samples all belong to the path; the two points after it lie on the line
  // of its last step, where the sweep keeps the last binormal.
  const uint32_t n = PipeSampleCount();
  const Vec3 last = PipePath[n - 1];
  const Vec3 d = VecSub(last, PipePath[n - 2]);
  PipePath[n] = {last.x + d.x, last.y + d.y, last.z + d.z};
  PipePath[n + 1] = {last.x + 2.0f * d.x, last.y + 2.0f * d.y, last.z + 2.0f * d.z};
  return n;
}

}  // namespace

uint32_t PipeControlPointCount() { return 3 * PipeSegmentCount + 1; }

uint32_t PipeCurveSegmentCount() {
  return BsplineChosen() ? 3 * PipeSegmentCount - 2 : PipeSegmentCount;
}

uint32_t PipeSampleCount() { return PipeCurveSegmentCount() * PipeSteps; }

void SetPipeSegmentCount() {
  PipeSegmentCount = kSegmentCounts[Option(kButtonPipeSegments) % std::size(kSegmentCounts)];
  InitPipeControlPoints();
}

// (1, 0, 0) turned about z by i / (2 half) of a turn: i x pi / half.
void InitPipeControlPoints() {
  const uint32_t count = PipeControlPointCount();
  const uint32_t half = count / 2;
  const Vec3 start = {1.0f, 0.0f, 0.0f};
  for (uint32_t i = 0; i < count; ++i) {
    const SinCos angle = TurnFractionSinCos(i, 2 * half);
    const Mat3 turn = RotationFromSinCos(0.0f, 1.0f, 0.0f, 1.0f, angle.sine, angle.cosine);
    TransformPoints(turn, &start, &PipeControlPoints[i], 1);
  }
}

void SetPipeSteps() { PipeSteps = kStepsPerQuality * (Option(kButtonPipeQuality) + 1u); }

void StartPipeEdit() {
  NormaliseVertices(PipeControlPoints, PipeControlPointCount());
  HoldPipeSamples();
}

// Keeps room for the faces the Mesh has now, so that a profile object rebuilt by its
// editor during the edit finds its arrays large enough.
void HoldPipeSamples() {
  ReserveMesh(static_cast<uint16_t>(kMaxPipeSamples), std::max(FaceCount, kPipeEditFaceCount));
  VertexCount = static_cast<uint16_t>(PipeSampleCount());
  FaceCount = kPipeEditFaceCount;
  AttachedVertexCount = 0;
}

void SampleCurve(Vec3* samples) {
  const uint32_t segments = PipeCurveSegmentCount();
  const uint32_t steps = PipeSteps;
  const bool bspline = BsplineChosen();
  // Bezier segments share their end points; B-spline segments advance by one point.
  const uint32_t pointStride = bspline ? 1 : 3;
  for (uint32_t j = 0; j < segments; ++j) {
    const Vec3* points = PipeScreenPoints + pointStride * j;
    for (uint32_t k = 1; k <= steps; ++k) {
      const float t = static_cast<float>(k) / static_cast<float>(steps);
      const CurveWeights w = bspline ? BsplineWeights(t) : BezierWeights(t);
      *samples++ = CurvePoint(w, points);
    }
  }
}

void BuildLongPipe() {
  const uint32_t rings = StagePipePath();
  VertexCount = static_cast<uint16_t>(kPipeRingSize * rings);
  FaceCount = static_cast<uint16_t>(2 * kPipeRingSize * (rings - 2));
  AllocateMesh();
  const TubeCounts tube =
      SweepSquareTube(PipePath, rings, kPipeRingSize, kPipeRadius, Vertices, Faces);
  VertexCount = static_cast<uint16_t>(tube.vertices);
  FaceCount = static_cast<uint16_t>(tube.faces);
  AttachedVertexCount = 0;
  RebuildDerivedData();
}
