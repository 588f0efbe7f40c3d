// The spot light, the shadow plane, the floor and shadow pre-pass and the spot colours.
#include "render/shadow.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "processing/lights.h"
#include "processing/maps.h"
#include "raster/fill.h"
#include "raster/floor.h"
#include "raster/mapped.h"
#include "raster/rounding.h"
#include "raster/screen.h"
#include "raster/shadow_span.h"
#include "render/band.h"

Float4 SpotLight = {-500.0f, -500.0f, -900.0f, 0.0f};
Float4 ShadowPlane = {0.5f, 0.5f, 1.0f, 0.0f};

namespace {

constexpr int32_t kSpotRange = 1000;    // SpotLight x and y in -1000 .. 999
constexpr int32_t kPlaneSteps = 255;    // ShadowPlane a and b in steps of 1/255
constexpr int kSpotPowerSquarings = 5;  // d^32
constexpr float kChannelLimit = 255.0f;
constexpr int32_t kChannelMax = 255;
constexpr int16_t kFloorNear = 1;  // the floor starts at row 1 and column 1
constexpr int16_t kMapFar = 511;   // the last row and column of the map
constexpr uint32_t kMaxVertexCount = 65536;
constexpr uint32_t kMaxFaceCount = 65536;
// Shadow coordinates are limited to this before rounding, so that a far or endless value
// saturates on its own side of the 16-bit range instead of leaving 32 bits.
constexpr float kShadowCoordinateLimit = 65536.0f;

// Per vertex, derived once per frame on the main thread: the shadow corner of the
// pre-pass and the spot colour the render threads read.
alignas(64) RasterVertex ShadowCorners[kMaxVertexCount];
alignas(64) CornerColour SpotColours[kMaxVertexCount];

Vec3 SpotLightPoint() { return {SpotLight.x, SpotLight.y, SpotLight.z}; }

// to - from normalised, with the operations of VecSub and VecNormalize (a direction of
// no length is (0, 0, 0)); here, so that the per-vertex loops inline it.
Vec3 UnitDirection(const Vec3& from, const Vec3& to) {
  const Vec3 v = {to.x - from.x, to.y - from.y, to.z - from.z};
  const float lengthSquared = v.x * v.x + v.y * v.y + v.z * v.z;
  if (lengthSquared == 0.0f) return {0.0f, 0.0f, 0.0f};
  const float scale = 1.0f / std::sqrt(lengthSquared);
  return {v.x * scale, v.y * scale, v.z * scale};
}

// A shadow coordinate rounded (ties to even), moved by the centre and saturated to 16 bits.
int16_t ShadowCoordinate(float value, int32_t centre) {
  const float limited = std::clamp(value, -kShadowCoordinateLimit, kShadowCoordinateLimit);
  const int32_t moved = RoundToInt(limited) + centre;  // NaN rounds to INT32_MIN
  return static_cast<int16_t>(std::clamp<int32_t>(moved, INT16_MIN, INT16_MAX));
}

}  // namespace

// Only the x and y columns of ShadowMatrix are formed, each element and each sum as
// ShadowMatrix and TransformPointsAffine form them.
RasterVertex ShadowCornerOfPoint(const Vec3& p) {
  const Vec3 l = UnitDirection(SpotLightPoint(), p);
  const Float4& plane = ShadowPlane;
  const float dot = plane.x * l.x + plane.y * l.y + plane.z * l.z + plane.w * 1.0f;
  const float x = p.x * (plane.x * l.x + dot) + p.y * (plane.y * l.x) + p.z * (plane.z * l.x) +
                  plane.w * l.x;
  const float y = p.x * (plane.x * l.y) + p.y * (plane.y * l.y + dot) + p.z * (plane.z * l.y) +
                  plane.w * l.y;
  return {ShadowCoordinate(x, ScreenCentre[0]), ShadowCoordinate(y, ScreenCentre[1]), 0, 0.0f};
}

namespace {

// A light channel rounded (ties to even) within 0 .. 255; NaN gives 0.
uint8_t ChannelByte(float channel) {
  return static_cast<uint8_t>(std::clamp(RoundToInt(channel), int32_t{0}, kChannelMax));
}

// The per-vertex loops four vertices at a time: each lane takes the operations of the
// scalar routine in the same order, one rounding each (the exact IEEE square root and
// division), and the lane minima, maxima and conversions pick what std::clamp, std::min,
// std::max and RoundToInt pick, NaN included.
constexpr uint32_t kVertexLanes = 4;

struct PointLanes {
  __m128 x, y, z;
};

PointLanes LoadPoints(const Vec3* p) {
  return {_mm_setr_ps(p[0].x, p[1].x, p[2].x, p[3].x), _mm_setr_ps(p[0].y, p[1].y, p[2].y, p[3].y),
          _mm_setr_ps(p[0].z, p[1].z, p[2].z, p[3].z)};
}

// UnitDirection of four pairs: a direction of no length gives (0, 0, 0).
PointLanes UnitDirections(const PointLanes& from, const PointLanes& to) {
  const __m128 x = _mm_sub_ps(to.x, from.x), y = _mm_sub_ps(to.y, from.y),
               z = _mm_sub_ps(to.z, from.z);
  const __m128 lengthSquared =
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
  const __m128 scale = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(lengthSquared));
  const __m128 none = _mm_cmpeq_ps(lengthSquared, _mm_setzero_ps());
  return {_mm_andnot_ps(none, _mm_mul_ps(x, scale)), _mm_andnot_ps(none, _mm_mul_ps(y, scale)),
          _mm_andnot_ps(none, _mm_mul_ps(z, scale))};
}

// ShadowCoordinate of four values: clamp as std::clamp (NaN stays NaN), round (NaN and
// values beyond int32 give INT32_MIN), move, saturate to 16 bits.
__m128i ShadowCoordinates(__m128 value, int32_t centre) {
  const __m128 limited = _mm_min_ps(_mm_set1_ps(kShadowCoordinateLimit),
                                    _mm_max_ps(_mm_set1_ps(-kShadowCoordinateLimit), value));
  const __m128i moved = _mm_add_epi32(_mm_cvtps_epi32(limited), _mm_set1_epi32(centre));
  return _mm_packs_epi32(moved, moved);
}

// ShadowCornerOfPoint of points[0 .. 3] into corners[0 .. 3].
void ShadowCornerLanes(const Vec3* points, RasterVertex* corners) {
  const PointLanes p = LoadPoints(points);
  const PointLanes light = {_mm_set1_ps(SpotLight.x), _mm_set1_ps(SpotLight.y),
                            _mm_set1_ps(SpotLight.z)};
  const PointLanes l = UnitDirections(light, p);
  const __m128 a = _mm_set1_ps(ShadowPlane.x), b = _mm_set1_ps(ShadowPlane.y),
               c = _mm_set1_ps(ShadowPlane.z), w = _mm_set1_ps(ShadowPlane.w);
  const __m128 dot = _mm_add_ps(
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, l.x), _mm_mul_ps(b, l.y)), _mm_mul_ps(c, l.z)),
      _mm_mul_ps(w, _mm_set1_ps(1.0f)));
  const __m128 x = _mm_add_ps(
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(p.x, _mm_add_ps(_mm_mul_ps(a, l.x), dot)),
                            _mm_mul_ps(p.y, _mm_mul_ps(b, l.x))),
                 _mm_mul_ps(p.z, _mm_mul_ps(c, l.x))),
      _mm_mul_ps(w, l.x));
  const __m128 y = _mm_add_ps(
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(p.x, _mm_mul_ps(a, l.y)),
                            _mm_mul_ps(p.y, _mm_add_ps(_mm_mul_ps(b, l.y), dot))),
                 _mm_mul_ps(p.z, _mm_mul_ps(c, l.y))),
      _mm_mul_ps(w, l.y));
  alignas(16) int16_t xs[8], ys[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(xs), ShadowCoordinates(x, ScreenCentre[0]));
  _mm_store_si128(reinterpret_cast<__m128i*>(ys), ShadowCoordinates(y, ScreenCentre[1]));
  for (uint32_t k = 0; k < kVertexLanes; ++k) corners[k] = {xs[k], ys[k], 0, 0.0f};
}

// SpotLightColour of points[0 .. 3] with normals[0 .. 3] into colours[0 .. 3].
void SpotColourLanes(const Vec3* points, const Vec3* normals, CornerColour* colours) {
  const PointLanes light = {_mm_set1_ps(SpotLight.x), _mm_set1_ps(SpotLight.y),
                            _mm_set1_ps(SpotLight.z)};
  const PointLanes l = UnitDirections(LoadPoints(points), light);
  const PointLanes n = LoadPoints(normals);
  const __m128 dot =
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(n.x, l.x), _mm_mul_ps(n.y, l.y)), _mm_mul_ps(n.z, l.z));
  const __m128 d = _mm_max_ps(_mm_setzero_ps(), dot);  // as std::max(dot, 0.0f)
  __m128 power = d;
  for (int i = 0; i < kSpotPowerSquarings; ++i) power = _mm_mul_ps(power, power);
  const LightSource& source = LightSources[0];
  __m128i channels[kChannelCount];
  for (int k = 0; k < kChannelCount; ++k) {
    const __m128 c = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(_mm_set1_ps(static_cast<float>(source.highlight[k])), power),
                   _mm_set1_ps(static_cast<float>(source.diffuse[k]))),
        _mm_mul_ps(_mm_set1_ps(static_cast<float>(source.ambient[k])), d));
    channels[k] = _mm_cvtps_epi32(_mm_min_ps(_mm_set1_ps(kChannelLimit), c));  // std::min(c, 255)
  }
  // Each channel clamped to 0 .. 255 by the saturations to 16 and then 8 bits.
  const __m128i words = _mm_packs_epi32(channels[0], channels[1]);
  const __m128i bytes = _mm_packus_epi16(words, _mm_packs_epi32(channels[2], channels[2]));
  alignas(16) uint8_t b[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(b), bytes);
  for (uint32_t k = 0; k < kVertexLanes; ++k) colours[k] = {b[8 + k], b[k], b[4 + k]};
}

}  // namespace

void NormaliseShadowPlane() {
  Float4& p = ShadowPlane;
  const float squared = p.x * p.x + p.y * p.y + p.z * p.z;
  if (squared == 0.0f) return;
  const float reciprocal = 1.0f / std::sqrt(squared);
  p = {p.x * reciprocal, p.y * reciprocal, p.z * reciprocal, p.w * reciprocal};
}

void RandomiseShadow() {
  RandomSeed = static_cast<uint16_t>(PlatformClock());  // low 16 bits
  SpotLight.x = static_cast<float>(RandomInRange(-kSpotRange, kSpotRange));
  SpotLight.y = static_cast<float>(RandomInRange(-kSpotRange, kSpotRange));
  const float steps = static_cast<float>(kPlaneSteps);
  ShadowPlane.x = static_cast<float>(RandomInRange(0, kPlaneSteps)) / steps;
  ShadowPlane.y = static_cast<float>(RandomInRange(0, kPlaneSteps)) / steps;
  NormaliseShadowPlane();
}

Mat4 ShadowMatrix(const Float4& plane, const Vec3& direction) {
  const float lifted[4] = {direction.x, direction.y, direction.z, 1.0f};
  const float planeAt[4] = {plane.x, plane.y, plane.z, plane.w};
  const float dot = planeAt[0] * lifted[0] + planeAt[1] * lifted[1] + planeAt[2] * lifted[2] +
                    planeAt[3] * lifted[3];
  Mat4 matrix;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      matrix.m[4 * row + column] = planeAt[row] * lifted[column];
    }
    matrix.m[4 * row + row] += dot;
  }
  return matrix;
}

void TransformPointsAffine(const Mat4& matrix, const Vec3* source, Vec3* destination,
                           uint32_t count) {
  const float* m = matrix.m;
  for (uint32_t i = 0; i < count; ++i) {
    const Vec3 p = source[i];
    destination[i] = {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
                      p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                      p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
  }
}

namespace {

constexpr PixelArea kWholeBand = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
constexpr uint64_t kFloorBackgroundKey = uint64_t{1} << 32;  // or'd with TextureMapVersion
constexpr int32_t kMaxViewportRows = 8192;
constexpr int32_t kStripRows = 8;  // rows of a band whose ink is recorded together
constexpr int32_t kMaxBandStrips = kMaxViewportRows / kStripRows + 1;
constexpr FloorColumns kNoColumns = {INT32_MAX, INT32_MIN};

// What each Viewport row holds beyond the floor since the last frame of draw model 0:
// the columns its shadow and faces reached in the strip of rows the row was recorded
// with (wider than the row's own, never narrower), and the serial of that frame.
FloorColumns FloorRowInk[kMaxViewportRows];
// Of those, the columns its faces reached, the only ones whose depth is not the floor's:
// the shadow leaves the depth as it is.
FloorColumns FloorRowFaceInk[kMaxViewportRows];
uint32_t FloorRowSerial[kMaxViewportRows];
uint32_t ShadowFrameSerial = 1;  // advanced by every BeginShadowModelFrame; no row has 1
// How a band lays its floor: drawn from the TextureMap; drawn and its rows then kept in
// KeptFloor; or copied from KeptFloor.
enum class FloorSource { kDrawn, kDrawnAndKept, kCopied };

// The floor's pixels as its triangles lay them over the whole Viewport, kept so that a
// frame lays it again by copying rows (row 0 and column 0 unused), with the key
// (FloorBackground) and the Viewport size they were laid for; no key is 0. The floor's
// depth needs no copy: the corners of both triangles all have kFloorDepth, so every
// edge and span step is 0 and each cell receives kFloorDepth in 24.8.
std::vector<uint32_t> KeptFloor;
uint64_t KeptFloorKey = 0;
int32_t KeptFloorWidth = 0, KeptFloorHeight = 0;
constexpr uint32_t kFloorDepthCell = uint32_t{kFloorDepth} << kSubpixelBits;

// Written by BeginShadowModelFrame before the render threads start: where the bands lay
// the floor, whether only over the columns of FloorRowInk there, and how.
PixelArea FrameFloorArea = kWholeBand;
bool FrameFloorByRows = false;
FloorSource FrameFloorSource = FloorSource::kDrawn;

// The floor's two triangles, drawn into the rows of band where they meet area (in row
// y only over columns[y] when there are columns). In row y (1 .. H - 1) both walk the
// diagonal from (W, 1) to (1, H) with the same 24.8 arithmetic, to the same column c:
// the first covers 1 <= x < c, the second c <= x < W. With the step truncated toward
// zero the diagonal never passes column 1 above row H, so 1 <= c <= W and the two cover
// every pixel of the row but column 0 exactly once.
void DrawFloorInBand(const RenderBand& band, const PixelArea& area, const FloorColumns* columns,
                     FloorSource source = FloorSource::kDrawn) {
  const PixelArea part =
      Intersection({band.xmin, band.ymin, band.xmax, band.ymax}, area);
  if (IsEmpty(part)) return;
  const int32_t rowsFrom = std::max(part.top, int32_t{kFloorNear});
  // Clipping the spans to the part's columns leaves their pixels as they were: the map
  // positions and depths are stepped exactly from the span's left end.
  const RenderBand rows = {static_cast<uint16_t>(part.top), static_cast<uint16_t>(part.bottom),
                           static_cast<uint16_t>(part.left), static_cast<uint16_t>(part.right)};
  const auto width = static_cast<int16_t>(ViewportWidth);
  const auto height = static_cast<int16_t>(ViewportHeight);
  const RasterTarget target = {FrameBuffer, DepthBuffer, ViewportWidth, ViewportHeight};
  const auto corner = [](int16_t x, int16_t y) {
    return RasterVertex{x, y, kFloorDepth, static_cast<float>(kFloorDepth)};
  };
  const RasterVertex upperLeft[3] = {corner(kFloorNear, kFloorNear), corner(width, kFloorNear),
                                     corner(kFloorNear, height)};
  const MapPoint upperLeftMap[3] = {
      {kFloorNear, kFloorNear}, {kFloorNear, kMapFar}, {kMapFar, kFloorNear}};
  const RasterVertex lowerRight[3] = {corner(width, kFloorNear), corner(width, height),
                                      corner(kFloorNear, height)};
  const MapPoint lowerRightMap[3] = {
      {kFloorNear, kMapFar}, {kMapFar, kMapFar}, {kMapFar, kFloorNear}};
  // The floor is the frame's background, not its ink.
  const PixelArea reached = ThreadSpanArea;
  if (columns != nullptr) {
    DrawFloorTriangleInColumns(target, rows, upperLeft, upperLeftMap, TextureMap, columns);
    DrawFloorTriangleInColumns(target, rows, lowerRight, lowerRightMap, TextureMap, columns);
  } else {
    DrawFloorTriangle(target, rows, upperLeft, upperLeftMap, TextureMap);
    DrawFloorTriangle(target, rows, lowerRight, lowerRightMap, TextureMap);
  }
  ThreadSpanArea = reached;
  if (source != FloorSource::kDrawnAndKept) return;
  const int32_t left = std::max(part.left, int32_t{kFloorNear});
  for (int32_t y = rowsFrom; y < part.bottom && left < part.right; ++y) {
    const size_t start = static_cast<size_t>(y) * ViewportWidth + left;
    std::memcpy(KeptFloor.data() + start, FrameBuffer + start,
                static_cast<size_t>(part.right - left) * sizeof(uint32_t));
  }
}

RenderBand WholeViewportBand() { return {0, ViewportHeight, 0, ViewportWidth}; }

int32_t StripCount(const RenderBand& band) {
  return (band.ymax - band.ymin + kStripRows - 1) / kStripRows;
}

// Widens the columns of the band's strips that area's rows (inside the band) reach.
[[gnu::always_inline]] inline void WidenStrips(FloorColumns* strips, const RenderBand& band,
                                               const PixelArea& area) {
  if (IsEmpty(area)) return;
  const int32_t last = (area.bottom - 1 - band.ymin) / kStripRows;
  for (int32_t k = (area.top - band.ymin) / kStripRows; k <= last; ++k) {
    strips[k] = {std::min(strips[k].left, area.left), std::max(strips[k].right, area.right)};
  }
}

// The rows of strip k of band.
PixelArea StripArea(const RenderBand& band, int32_t k, const FloorColumns& columns) {
  const int32_t top = band.ymin + k * kStripRows;
  return {columns.left, top, columns.right, std::min<int32_t>(top + kStripRows, band.ymax)};
}

// The least and greatest corner y of each face and of its shadow, derived once per frame
// after the corners (DeriveShadowFaceRowRange): a row tile tests 8 bytes per face, not
// its six corners.
struct ShadowFaceRows {
  int16_t faceLow, faceHigh, shadowLow, shadowHigh;
};
alignas(64) ShadowFaceRows FrameShadowFaceRows[kMaxFaceCount];
// The same for each block of kRowBlockFaces faces in Faces order (the least and the
// greatest of its faces' rows), so that a tile passes over a block outside its rows at
// once: neighbouring faces of a mesh mostly lie close together.
constexpr uint32_t kRowBlockFaces = 64;
alignas(64) ShadowFaceRows FrameShadowBlockRows[kMaxFaceCount / kRowBlockFaces];

// TriangleMissesBand(corners, band, BandTest::Rows) from the corners' least and greatest y.
bool RowsMissBand(int16_t low, int16_t high, const RenderBand& band) {
  return high <= band.ymin || low >= band.ymax;
}

// The rows of face i and of its shadow, from this frame's corners.
[[gnu::always_inline]] inline ShadowFaceRows FaceRowsOf(const RasterVertex* frameCorners,
                                                        uint32_t i) {
  const Face& face = Faces[i];
  const int16_t a = frameCorners[face.a].y, b = frameCorners[face.b].y,
                c = frameCorners[face.c].y;
  const int16_t sa = ShadowCorners[face.a].y, sb = ShadowCorners[face.b].y,
                sc = ShadowCorners[face.c].y;
  return {std::min(std::min(a, b), c), std::max(std::max(a, b), c),
          std::min(std::min(sa, sb), sc), std::max(std::max(sa, sb), sc)};
}

// rows widened to hold face's.
[[gnu::always_inline]] inline void WidenRows(ShadowFaceRows& rows, const ShadowFaceRows& face) {
  rows = {std::min(rows.faceLow, face.faceLow), std::max(rows.faceHigh, face.faceHigh),
          std::min(rows.shadowLow, face.shadowLow), std::max(rows.shadowHigh, face.shadowHigh)};
}

// The first face i >= from, in Faces order, whose rows (face or shadow, by the member
// pair given) meet the band's; FaceCount when there is none.
template <int16_t ShadowFaceRows::*Low, int16_t ShadowFaceRows::*High>
[[gnu::always_inline]] inline uint32_t NextFaceInRows(const RenderBand& band, uint32_t from) {
  uint32_t i = from;
  while (i < FaceCount) {
    if (i % kRowBlockFaces == 0) {
      const ShadowFaceRows& blockRows = FrameShadowBlockRows[i / kRowBlockFaces];
      if (RowsMissBand(blockRows.*Low, blockRows.*High, band)) {
        i += kRowBlockFaces;
        continue;
      }
    }
    const ShadowFaceRows& rows = FrameShadowFaceRows[i];
    if (!RowsMissBand(rows.*Low, rows.*High, band)) return i;
    ++i;
  }
  return FaceCount;
}

// Marks the shadow of every face in the rows of band; the marks' columns are added to
// the band's strips when there are strips (the faces then tested by their derived rows).
// Returns the area marked.
PixelArea MarkShadowInBand(const ShadowTarget& target, const RenderBand& band,
                           FloorColumns* strips) {
  PixelArea marked = kNoPixels;
  if (strips == nullptr) {
    for (uint32_t i = 0; i < FaceCount; ++i) {
      const Face& face = Faces[i];
      const RasterVertex corners[3] = {ShadowCorners[face.a], ShadowCorners[face.b],
                                       ShadowCorners[face.c]};
      MarkShadowTriangle(target, band, corners, marked);
    }
    return marked;
  }
  constexpr auto next = NextFaceInRows<&ShadowFaceRows::shadowLow, &ShadowFaceRows::shadowHigh>;
  for (uint32_t i = next(band, 0); i < FaceCount; i = next(band, i + 1)) {
    const Face& face = Faces[i];
    const RasterVertex triangle[3] = {ShadowCorners[face.a], ShadowCorners[face.b],
                                      ShadowCorners[face.c]};
    PixelArea reached = kNoPixels;
    MarkShadowTriangle(target, band, triangle, reached);
    WidenStrips(strips, band, reached);
    marked = Union(marked, reached);
  }
  return marked;
}

// The floor copied from KeptFloor and the shadow darkened in one pass over each row of
// band, after the marking: over the columns the floor is laid in (floorArea, by
// FloorRowInk's columns with byRows) and those the strip of the row marked, with
// whatever floor columns lie between; the floor's depth, with byRows, only where the last
// frame's faces reached. Outside the floor's columns every pixel of the floor (x and y
// from 1) holds the floor already, so laying it there changes nothing; column 0 has no
// floor, and a mark there darkens the pixel as it is.
void LayKeptFloorAndShadow(const ShadowTarget& target, const RenderBand& band,
                           const PixelArea& floorArea, bool byRows, const FloorColumns* strips) {
  const int32_t width = ViewportWidth;
  const PixelArea part = Intersection({band.xmin, band.ymin, band.xmax, band.ymax}, floorArea);
  for (int32_t y = std::max<int32_t>(band.ymin, kFloorNear); y < band.ymax; ++y) {
    FloorColumns floor = kNoColumns, depth = kNoColumns;
    if (!IsEmpty(part) && y >= part.top && y < part.bottom) {
      const FloorColumns row = byRows ? FloorRowInk[y] : FloorColumns{part.left, part.right};
      floor = {std::max({row.left, part.left, int32_t{kFloorNear}}), std::min(row.right, part.right)};
      const FloorColumns faces = byRows ? FloorRowFaceInk[y] : floor;
      depth = {std::max(faces.left, floor.left), std::min(faces.right, floor.right)};
    }
    const size_t start = static_cast<size_t>(y) * static_cast<size_t>(width);
    if (depth.left < depth.right) {
      FillWords(DepthBuffer + start + depth.left, static_cast<uint32_t>(depth.right - depth.left),
                kFloorDepthCell);
    }
    const FloorColumns& shade = strips[(y - band.ymin) / kStripRows];
    if (shade.left <= 0) DarkenMarkedPixel(target, 0, y, kShadowColour);
    FloorColumns lay = floor;
    if (shade.left < shade.right) {
      lay = {std::max(std::min(lay.left, shade.left), int32_t{kFloorNear}),
             std::max(lay.right, shade.right)};
    }
    if (lay.left < lay.right) {
      LayDarkenedRow(target, y, lay.left, lay.right, KeptFloor.data() + start, kShadowColour);
    }
  }
}

// The floor (over floorArea, by FloorRowInk's columns with byRows) and the shadow in the
// rows of band; the shadow's columns are added to the band's strips when there are
// strips, and the shadow is darkened strip by strip then (with a kept floor, as the
// floor is laid).
void DrawFloorAndShadowInBand(const RenderBand& band, const PixelArea& floorArea, bool byRows,
                              FloorColumns* strips, FloorSource source = FloorSource::kDrawn) {
  // The mask is clear: the darkening clears what the marking set.
  const ShadowTarget target = {FrameBuffer, ShadowMask, ViewportWidth, ViewportHeight};
  if (source == FloorSource::kCopied && strips != nullptr) {
    const PixelArea marked = MarkShadowInBand(target, band, strips);
    LayKeptFloorAndShadow(target, band, floorArea, byRows, strips);
    ThreadSpanArea = Union(ThreadSpanArea, marked);
    return;
  }
  DrawFloorInBand(band, floorArea, byRows ? FloorRowInk : nullptr, source);
  const PixelArea marked = MarkShadowInBand(target, band, strips);
  if (IsEmpty(marked)) return;
  ThreadSpanArea = Union(ThreadSpanArea, marked);
  if (strips == nullptr) {
    DarkenMarkedPixels(target, marked, kShadowColour);
    return;
  }
  // Every marked pixel lies in the strip of its row, once.
  for (int32_t k = 0; k < StripCount(band); ++k) {
    DarkenMarkedPixels(target, StripArea(band, k, strips[k]), kShadowColour);
  }
}

}  // namespace

void DrawFloor() {
  DrawFloorInBand(WholeViewportBand(), kWholeBand, nullptr);
  ForgetViewportInk();  // the floor alone is no frame's picture
}

uint64_t FloorBackground() { return kFloorBackgroundKey | TextureMapVersion; }

void ClearAroundFloor(const PixelArea& area, uint32_t depthClear) {
  const int32_t width = ViewportWidth, height = ViewportHeight;
  ClearViewportArea(Intersection(area, {0, 0, width, kFloorNear}), depthClear);
  ClearViewportArea(Intersection(area, {0, kFloorNear, kFloorNear, height}), depthClear);
}

void DeriveShadowCorners() { DeriveShadowCornerRange(0, VertexCount); }

void DeriveShadowCornerRange(uint32_t first, uint32_t end) {
  uint32_t v = first;
  for (; v + kVertexLanes <= end; v += kVertexLanes) {
    ShadowCornerLanes(ScreenVertices + v, ShadowCorners + v);
  }
  for (; v < end; ++v) ShadowCorners[v] = ShadowCornerOfPoint(ScreenVertices[v]);
}

void DrawFloorAndShadowInBand(const RenderBand& band) {
  DrawFloorAndShadowInBand(band, kWholeBand, false, nullptr);
}

// The faces of the range, then the blocks that start in it: a block reaching past the
// range takes the rows of its later faces from their corners, which every vertex slice
// has derived before this runs, not from the entries another range writes.
void DeriveShadowFaceRowRange(uint32_t first, uint32_t end) {
  const RasterVertex* frameCorners = FrameCornerTable();
  const uint32_t firstBlock = (first + kRowBlockFaces - 1) / kRowBlockFaces;
  const uint32_t blocksFrom = std::min(end, firstBlock * kRowBlockFaces);
  for (uint32_t i = first; i < blocksFrom; ++i) {
    FrameShadowFaceRows[i] = FaceRowsOf(frameCorners, i);
  }
  for (uint32_t block = firstBlock; block * kRowBlockFaces < end; ++block) {
    const uint32_t blockEnd = std::min<uint32_t>(FaceCount, (block + 1) * kRowBlockFaces);
    const uint32_t ownEnd = std::min(blockEnd, end);
    ShadowFaceRows rows = {INT16_MAX, INT16_MIN, INT16_MAX, INT16_MIN};
    uint32_t i = block * kRowBlockFaces;
    for (; i < ownEnd; ++i) {
      const ShadowFaceRows face = FaceRowsOf(frameCorners, i);
      FrameShadowFaceRows[i] = face;
      WidenRows(rows, face);
    }
    for (; i < blockEnd; ++i) WidenRows(rows, FaceRowsOf(frameCorners, i));
    FrameShadowBlockRows[block] = rows;
  }
}

namespace {

constexpr uint32_t kPrefetchFaces = 4;  // faces ahead whose corner pixels are fetched

// Asks for the cache lines of the pixel and the depth cell at a corner inside the band,
// ahead of the drawer's reading them.
void PrefetchCorner(const RasterVertex& corner, const RenderBand& band) {
  if (corner.y < band.ymin || corner.y >= band.ymax || corner.x < 0 || corner.x >= ViewportWidth) {
    return;
  }
  const size_t at = static_cast<size_t>(corner.y) * ViewportWidth + static_cast<size_t>(corner.x);
  __builtin_prefetch(DepthBuffer + at, 1);
  __builtin_prefetch(FrameBuffer + at, 1);
}

// True when a face turned away from the viewer can write nothing in the rows of band:
// every depth cell it may reach holds a depth no farther than the least its pixels can
// take, so none of them passes the depth test (nearer only), and passing over the face
// leaves the buffers as drawing it would. Its pixels lie in the rows from its top corner
// to above its bottom one, and between the columns of its corners widened by a pixel and
// one more per 256 rows: an edge step truncated toward zero keeps x between the edge's
// ends but for at most one 1/256 of a pixel more per row. Its 24.8 depths stay above the
// least corner's likewise by less than one unit per row and one per pixel of a span.
// Faces in front of a closed mesh often come before those they hide in Faces order.
bool FaceHiddenInBand(const RasterVertex (&corners)[3], const RenderBand& band) {
  const RasterVertex &a = corners[0], &b = corners[1], &c = corners[2];
  // Corner differences reach 65535, so their products need 64 bits.
  const int64_t turn = (int64_t{b.x} - a.x) * (int64_t{c.y} - a.y) -
                       (int64_t{b.y} - a.y) * (int64_t{c.x} - a.x);
  if (turn >= 0) return false;  // turned toward the viewer, or edge on: drawn
  const int32_t lowY = std::min({a.y, b.y, c.y}), highY = std::max({a.y, b.y, c.y});
  const int32_t lowX = std::min({a.x, b.x, c.x}), highX = std::max({a.x, b.x, c.x});
  const int32_t rows = highY - lowY, widen = 2 + rows / 128;
  const int32_t top = std::max<int32_t>(lowY, band.ymin);
  const int32_t bottom = std::min<int32_t>(highY, band.ymax);
  const int32_t left = std::max(lowX - widen, int32_t{band.xmin});
  const int32_t right = std::min(highX + widen + 1, int32_t{band.xmax});
  if (top >= bottom || left >= right) return true;  // nothing of it in the band
  // Twice the units the steps can lose, and some.
  const int64_t nearest = std::min({a.depth, b.depth, c.depth});
  const int64_t least = nearest * (int64_t{1} << kSubpixelBits) - 2 * (rows + (highX - lowX)) - 64;
  if (least <= INT32_MIN) return false;
  const auto bound = static_cast<int32_t>(least);
  const __m128i bounds = _mm_set1_epi32(bound);
  const int32_t* depths = reinterpret_cast<const int32_t*>(DepthBuffer);
  for (int32_t y = top; y < bottom; ++y) {
    const int32_t* row = depths + static_cast<size_t>(y) * ViewportWidth;
    int32_t x = left;
    __m128i beyond = _mm_setzero_si128();
    for (; x + 4 <= right; x += 4) {
      const __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      beyond = _mm_or_si128(beyond, _mm_cmpgt_epi32(cells, bounds));
    }
    if (_mm_movemask_epi8(beyond) != 0) return false;
    for (; x < right; ++x) {
      if (row[x] > bound) return false;
    }
  }
  return true;
}

}  // namespace

void BeginShadowModelFrame(const PixelArea& floorArea) {
  const PixelArea whole = WholeViewport();
  const PixelArea area = Intersection(floorArea, whole);
  // A frame that lays the floor over less than the whole Viewport follows one of draw
  // model 0 whose ink is known; its rows tell where in that ink their floor is missing.
  bool byRows = area.left != whole.left || area.top != whole.top || area.right != whole.right ||
                area.bottom != whole.bottom;
  for (int32_t y = 0; byRows && y < whole.bottom; ++y) {
    byRows = FloorRowSerial[y] == ShadowFrameSerial;
  }
  FrameFloorArea = floorArea;
  FrameFloorByRows = byRows;
  // The floor kept for this map and size is copied; else a frame laying the whole floor
  // keeps it, for the frames after it to copy.
  const uint64_t key = FloorBackground();
  if (KeptFloorKey == key && KeptFloorWidth == whole.right && KeptFloorHeight == whole.bottom) {
    FrameFloorSource = FloorSource::kCopied;
  } else if (area.left == whole.left && area.top == whole.top && area.right == whole.right &&
             area.bottom == whole.bottom) {
    KeptFloor.resize(static_cast<size_t>(whole.right) * static_cast<size_t>(whole.bottom));
    KeptFloorKey = key;
    KeptFloorWidth = whole.right;
    KeptFloorHeight = whole.bottom;
    FrameFloorSource = FloorSource::kDrawnAndKept;
  } else {
    FrameFloorSource = FloorSource::kDrawn;
  }
  ++ShadowFrameSerial;
}

void DrawShadowModelBand(const RenderBand& band) {
  FloorColumns shadowStrips[kMaxBandStrips], faceStrips[kMaxBandStrips];
  const int32_t strips = StripCount(band);
  std::fill(shadowStrips, shadowStrips + strips, kNoColumns);
  std::fill(faceStrips, faceStrips + strips, kNoColumns);
  DrawFloorAndShadowInBand(band, FrameFloorArea, FrameFloorByRows, shadowStrips,
                           FrameFloorSource);
  const RasterTarget target = {FrameBuffer, DepthBuffer, ViewportWidth, ViewportHeight};
  const RasterVertex* frameCorners = FrameCornerTable();
  const PixelArea before = ThreadSpanArea;
  PixelArea reached = kNoPixels;
  constexpr auto next = NextFaceInRows<&ShadowFaceRows::faceLow, &ShadowFaceRows::faceHigh>;
  for (uint32_t i = next(band, 0); i < FaceCount; i = next(band, i + 1)) {
    if (i + kPrefetchFaces < FaceCount) {
      const Face& ahead = Faces[i + kPrefetchFaces];
      PrefetchCorner(frameCorners[ahead.a], band);
      PrefetchCorner(frameCorners[ahead.b], band);
      PrefetchCorner(frameCorners[ahead.c], band);
    }
    const Face& face = Faces[i];
    const RasterVertex corners[3] = {frameCorners[face.c], frameCorners[face.b],
                                     frameCorners[face.a]};
    if (FaceHiddenInBand(corners, band)) continue;
    const CornerColour colours[3] = {SpotLitColourOf(face.c), SpotLitColourOf(face.b),
                                     SpotLitColourOf(face.a)};
    ThreadSpanArea = kNoPixels;
    DrawGouraudTriangle(target, band, corners, colours);
    WidenStrips(faceStrips, band, ThreadSpanArea);
    reached = Union(reached, ThreadSpanArea);
  }
  ThreadSpanArea = Union(before, reached);
  // The rows' ink, for the floor of the next frame.
  for (int32_t k = 0; k < strips; ++k) {
    const FloorColumns ink = {std::min(shadowStrips[k].left, faceStrips[k].left),
                              std::max(shadowStrips[k].right, faceStrips[k].right)};
    const PixelArea rows = StripArea(band, k, ink);
    for (int32_t y = rows.top; y < rows.bottom; ++y) {
      FloorRowInk[y] = ink;
      FloorRowFaceInk[y] = faceStrips[k];
      FloorRowSerial[y] = ShadowFrameSerial;
    }
  }
}

void DrawFloorAndShadow() {
  DeriveShadowCorners();
  DrawFloorAndShadowInBand(WholeViewportBand());
  ForgetViewportInk();  // the floor is not reported
}

CornerColour SpotLightColour(const Vec3& p, const Vec3& n) {
  const Vec3 l = UnitDirection(p, SpotLightPoint());
  const float d = std::max(n.x * l.x + n.y * l.y + n.z * l.z, 0.0f);  // as VecDot
  float power = d;
  for (int i = 0; i < kSpotPowerSquarings; ++i) power *= power;
  const LightSource& light = LightSources[0];
  uint8_t channels[kChannelCount];
  for (int k = 0; k < kChannelCount; ++k) {
    const float c = static_cast<float>(light.highlight[k]) * power +
                    static_cast<float>(light.diffuse[k]) + static_cast<float>(light.ambient[k]) * d;
    channels[k] = ChannelByte(std::min(c, kChannelLimit));
  }
  return {channels[2], channels[0], channels[1]};
}

void DeriveSpotLightColours() { DeriveSpotLightColourRange(0, VertexCount); }

void DeriveSpotLightColourRange(uint32_t first, uint32_t end) {
  uint32_t v = first;
  for (; v + kVertexLanes <= end; v += kVertexLanes) {
    SpotColourLanes(ScreenVertices + v, RotatedNormals + v, SpotColours + v);
  }
  for (; v < end; ++v) {
    SpotColours[v] = SpotLightColour(ScreenVertices[v], RotatedNormals[v]);
  }
}

const CornerColour& SpotLitColourOf(uint16_t vertex) { return SpotColours[vertex]; }

const RasterVertex& ShadowCornerOf(uint16_t vertex) { return ShadowCorners[vertex]; }
