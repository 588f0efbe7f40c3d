// The profile editor: drawing, sampling and the mouse drags of its points.
#include "ui/profile_editor.h"

#include <array>

#include "objects/profile.h"
#include "objects/sweeps.h"
#include "raster/draw2d.h"
#include "raster/rounding.h"
#include "ui/editor_bitmap.h"

bool ProfilePointDrag = false;
uint8_t ProfilePointId = 0;
bool SegmentTurnDrag = false;

namespace {

constexpr uint32_t kAxisColour = 0x0000FFFF;     // cyan
constexpr uint32_t kPointColour = 0x00FF0000;    // red
constexpr uint32_t kSampleColour = 0x00FFFFFF;   // white, id 0
constexpr int kSegmentPoints = 4;                // P0 .. P3 of a cubic segment
constexpr int kLanes = 4;                        // samples computed together
constexpr int32_t kAngleMask = 0xFF;             // 256 units per turn
constexpr int16_t kTurnRowOffset = 100;

struct BezierWeights {
  float w0, w1, w2, w3;  // of P0, P1, P2, P3
};

// The weights of the twelve samples. The parameters go four at a time: the lanes
// start at 1/12 .. 4/12 and each step adds the float 4/12, so the last sample has
// t = 1 exactly and is P3 itself.
std::array<BezierWeights, kProfileSteps> MakeWeights() {
  const float steps = static_cast<float>(kProfileSteps);
  float t[kLanes];
  for (int lane = 0; lane < kLanes; ++lane) t[lane] = static_cast<float>(lane + 1) / steps;
  const float advance = static_cast<float>(kLanes) / steps;
  std::array<BezierWeights, kProfileSteps> weights{};
  for (int first = 0; first < kProfileSteps; first += kLanes) {
    for (int lane = 0; lane < kLanes; ++lane) {
      const float u = t[lane], s = 1.0f - u;
      weights[first + lane] = {s * s * s, 3.0f * u * (s * s), 3.0f * (u * u) * s, u * u * u};
      t[lane] = t[lane] + advance;
    }
  }
  return weights;
}

const std::array<BezierWeights, kProfileSteps> kWeights = MakeWeights();

float Blend(const BezierWeights& w, float p0, float p1, float p2, float p3) {
  return w.w0 * p0 + w.w1 * p1 + w.w2 * p2 + w.w3 * p3;
}

// Samples segment s into ProfilePoints and sets each sample's pixel white.
void SampleSegment(int s) {
  const EditorPoint* p = ProfileControlPoints + kSegmentPoints * s;
  for (int k = 0; k < kProfileSteps; ++k) {
    const BezierWeights& w = kWeights[k];
    Vec3& sample = ProfilePoints[kProfileSteps * s + k];
    sample = {Blend(w, p[0].x, p[1].x, p[2].x, p[3].x), Blend(w, p[0].y, p[1].y, p[2].y, p[3].y),
              0.0f};
    const int32_t x = RoundToInt(sample.x), y = RoundToInt(sample.y);
    if (InsideEditor(x, y)) EditorBitmap[y * kEditorSize + x] = kSampleColour;
  }
}

void Line(const EditorPoint& a, const EditorPoint& b) {
  DrawLineInside(a.x, a.y, b.x, b.y, kEditorSize, kEditorSize);
}

}  // namespace

void DrawProfileEditor() {
  ClearEditorBitmap();
  const EditorPoint a = AxisHandles[0], b = AxisHandles[1];
  DrawEditorMarker(static_cast<int16_t>(a.x), static_cast<int16_t>(a.y), kAxisHandleAId, kAxisColour);
  DrawEditorMarker(static_cast<int16_t>(b.x), static_cast<int16_t>(b.y), kAxisHandleBId, kAxisColour);
  SetDrawState(EditorBitmap, kEditorSize, DrawColour);
  Line(a, b);
  for (int i = 0; i < kProfileControlPointCount; i += 2) {
    Line(ProfileControlPoints[i], ProfileControlPoints[i + 1]);
  }
  for (int i = 0; i < kProfileControlPointCount; ++i) {
    const EditorPoint& p = ProfileControlPoints[i];
    DrawEditorMarker(static_cast<int16_t>(p.x), static_cast<int16_t>(p.y), static_cast<uint8_t>(i),
                     kPointColour);
  }
  SampleSegment(0);
  SampleSegment(1);
}

void ProfileEditorPress(int x, int y, bool inside) {
  if (!inside) {
    SegmentTurnDrag = true;
    return;
  }
  const uint8_t id = EditorIdAt(x, y);
  if (id == kEditorNoId) return;
  ProfilePointId = id;
  ProfilePointDrag = true;
}

void ProfilePointMove(int x, int y) {
  const EditorPoint moved = {static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
  if (ProfilePointId < kAxisHandleAId) {
    ProfileControlPoints[ProfilePointId] = moved;
  } else {
    AxisHandles[ProfilePointId - kAxisHandleAId] = moved;
  }
  DrawProfileEditor();
  RegenerateProfileObject();
}

void SegmentTurnMove(int16_t x, int16_t y) {
  int32_t* angles = SegmentAngles[CurrentSegment];
  angles[0] = x & kAngleMask;
  angles[1] = static_cast<int16_t>(y - kTurnRowOffset) & kAngleMask;  // the difference in 16 bits
  DrawProfileEditor();
  RegenerateProfileObject();
}

void NextSegment() {
  CurrentSegment = static_cast<uint8_t>(1 - CurrentSegment);
  DrawProfileEditor();
  RegenerateProfileObject();
}

void EndProfileDrags() {
  ProfilePointDrag = false;
  SegmentTurnDrag = false;
}
