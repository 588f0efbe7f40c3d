// Band rendering and draw-model dispatch: the start-and-wait of the render threads, the
// values derived per face and the drawer of each draw model.
#include "render/band.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/options.h"
#include "platform/platform.h"
#include "processing/lights.h"
#include "processing/maps.h"
#include "raster/bump.h"
#include "raster/draw2d.h"
#include "raster/flat.h"
#include "raster/glass.h"
#include "raster/gouraud.h"
#include "raster/lines.h"
#include "raster/mapped.h"
#include "raster/phong.h"
#include "raster/rounding.h"
#include "raster/screen.h"
#include "render/frame.h"
#include "render/shadow.h"

namespace {

constexpr int kDrawModelCount = 18;
constexpr int kLastRowBandModel = 8;        // 0 to 8: two row bands
constexpr int kFirstBandClearModel = 0;     // 0 draws its floor in the bands too
constexpr int kFirstMainThreadModel = 9;    // 9 to 14: the calling thread
constexpr int kDrawModelNodes = 14;
constexpr int kLastMainThreadModel = 14;
constexpr int kDrawModelPhong = 15;
constexpr int kDrawModelBilinearPhong = 16;
constexpr int kDrawModelGouraud = 2;
constexpr int kDrawModelGouraudTexture = 6;
constexpr int kDrawModelFloatFlat = 10;
// Draw model 17: row tiles in each half, at the least, and per thread of a half. Tiles
// small beside a thread's share keep the last one a thread takes short, so that the
// threads end together.
constexpr int kGlassTileRows = 8;
constexpr int kGlassTilesPerThread = 2;
// Draw models 15 and 16: the same, with more tiles per thread: the rows through the
// middle of an object hold far more of its faces than those near its top and bottom.
constexpr int kLitTileRows = 8;
constexpr int kLitTilesPerThread = 4;
constexpr int kRowBandThreads = 2;
// Draw model 0: row tiles over the whole Viewport, at the least, and per thread.
constexpr int kShadowTiles = 8;
constexpr int kShadowTilesPerThread = 4;
constexpr int kQuadrantThreads = 4;
// Thread t of the specified threads is pinned to the processor set of mask t + 1: {0},
// {1}, {0, 1}, {2}. Threads asked for with --threads run unpinned (mask 0).
constexpr uint64_t kAffinityMasks[kQuadrantThreads] = {1, 2, 3, 4};
constexpr uint64_t kUnpinned[kMaxRenderThreads] = {};
constexpr float kMapScale = 255.0f;  // map coordinate = 255 * normal component + 255
constexpr int32_t kMapLast = kMapSize - 1;
constexpr uint32_t kMaxVertexCount = 65536;
constexpr uint32_t kMaxFaceCount = 65536;

struct MapCoordinates {
  int32_t u, v;  // column and row of a 512 x 512 map
};

// Corner x and y rounded (ties to even) and saturated to 16 bits; the integer depth is
// the low 16 bits of the rounded z, the float depth z itself.
RasterVertex DeriveCorner(uint16_t vertex) {
  const Vec3& p = ScreenVertices[vertex];
  return {RoundToInt16Saturated(p.x), RoundToInt16Saturated(p.y),
          static_cast<int16_t>(RoundToInt(p.z)), p.z};
}

// u = round(255 x + 255), v = round(255 y + 255), ties to even; 0..510 for a unit normal.
MapCoordinates MapCoordinatesOf(float x, float y) {
  return {RoundToInt(kMapScale * x + kMapScale), RoundToInt(kMapScale * y + kMapScale)};
}

// The values of each vertex that every face naming it hands over, derived once per frame
// before the bands are drawn (DeriveCornerValues, or DeriveVertexValues over chunks
// taken by the render threads before they draw); the bands only read them.
alignas(64) RasterVertex FrameCorners[kMaxVertexCount];
alignas(64) MapCoordinates FrameNormalMaps[kMaxVertexCount];  // of the RotatedNormals

const RasterVertex& CornerOf(uint16_t vertex) { return FrameCorners[vertex]; }

// The x, y and z of four Vec3 records in lanes 0 .. 3.
struct VecLanes {
  __m128 x, y, z;
};

VecLanes LoadVecLanes(const Vec3* records) {
  const float* f = &records[0].x;
  const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
  // a = x0 y0 z0 x1, b = y1 z1 x2 y2, c = z2 x3 y3 z3
  const __m128 x01 = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 0, 0));
  const __m128 x23 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2));
  const __m128 y01 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1));
  const __m128 y23 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3));
  const __m128 z01 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2));
  const __m128 z23 = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0));
  return {_mm_shuffle_ps(x01, x23, _MM_SHUFFLE(2, 0, 2, 0)),
          _mm_shuffle_ps(y01, y23, _MM_SHUFFLE(2, 0, 2, 0)),
          _mm_shuffle_ps(z01, z23, _MM_SHUFFLE(2, 0, 2, 0))};
}

// RoundToInt16Saturated in four lanes: the conversion of the current mode (ties to even,
// INT32_MIN beyond int32 or for not a number) saturated by the pack, values from 32767 on
// (also those beyond int32) 32767.
__m128i RoundedSaturatedLanes(__m128 value) {
  const __m128i rounded = _mm_cvtps_epi32(value);
  const __m128i high = _mm_castps_si128(_mm_cmpge_ps(value, _mm_set1_ps(32767.0f)));
  const __m128i limited =
      _mm_or_si128(_mm_andnot_si128(high, rounded), _mm_and_si128(high, _mm_set1_epi32(32767)));
  return _mm_packs_epi32(limited, limited);
}

// DeriveCorner and the map coordinates of the rotated normal (MapCoordinatesOf) of
// vertices v .. v + 3, by the same conversions in four lanes.
void DeriveCornerLanes(uint32_t v) {
  const VecLanes p = LoadVecLanes(ScreenVertices + v);
  const __m128i depth = _mm_cvtps_epi32(p.z);
  const __m128i low16 = _mm_srai_epi32(_mm_slli_epi32(depth, 16), 16);  // exact in the pack
  alignas(16) int16_t xs[8], ys[8], depths[8];
  alignas(16) float zs[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(xs), RoundedSaturatedLanes(p.x));
  _mm_store_si128(reinterpret_cast<__m128i*>(ys), RoundedSaturatedLanes(p.y));
  _mm_store_si128(reinterpret_cast<__m128i*>(depths), _mm_packs_epi32(low16, low16));
  _mm_store_ps(zs, p.z);
  const VecLanes n = LoadVecLanes(RotatedNormals + v);
  const __m128 scale = _mm_set1_ps(kMapScale);
  alignas(16) int32_t us[4], vs[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(us),
                  _mm_cvtps_epi32(_mm_add_ps(_mm_mul_ps(scale, n.x), scale)));
  _mm_store_si128(reinterpret_cast<__m128i*>(vs),
                  _mm_cvtps_epi32(_mm_add_ps(_mm_mul_ps(scale, n.y), scale)));
  for (uint32_t k = 0; k < 4; ++k) {
    FrameCorners[v + k] = {xs[k], ys[k], depths[k], zs[k]};
    FrameNormalMaps[v + k] = {us[k], vs[k]};
  }
}

// The corners and normal map coordinates of vertices first <= v < end.
void DeriveCornerRange(uint32_t first, uint32_t end) {
  uint32_t v = first;
  for (; v + 4 <= end; v += 4) DeriveCornerLanes(v);
  for (; v < end; ++v) {
    FrameCorners[v] = DeriveCorner(static_cast<uint16_t>(v));
    const Vec3& n = RotatedNormals[v];
    FrameNormalMaps[v] = MapCoordinatesOf(n.x, n.y);
  }
}

// The rows and columns a face's corners span, derived once per frame for draw models 15
// to 17 (DeriveFaceBounds), whose every tile passes over the faces: the tile test
// then reads 8 bytes per face, not its three corners.
struct FaceBounds {
  int16_t lowY, highY, lowX, highX;  // least and greatest corner y and x
};
alignas(64) FaceBounds FrameFaceBounds[kMaxFaceCount];

// The rows and columns the faces of each run of kFaceGroupSize faces in Faces order
// span, derived with FrameFaceBounds: a band of draw models 15 to 17 passes over the
// runs and tests the faces of those that reach it, and the faces of a run mostly lie
// side by side.
constexpr uint32_t kFaceGroupSize = 16;
alignas(64) FaceBounds FrameFaceGroupBounds[(kMaxFaceCount + kFaceGroupSize - 1) / kFaceGroupSize];

void DeriveFaceBounds() { DeriveFaceBoundRange(0, FaceCount); }

// The draw models whose bands read the face bounds.
bool UsesFaceBounds(int model) {
  return model >= kFirstQuadrantModel || model == kDrawModelShadow;
}

}  // namespace

void DeriveFaceBoundRange(uint32_t first, uint32_t end) {
  if (DrawModel() == kDrawModelShadow) {
    DeriveShadowFaceRowRange(first, end);
    return;
  }
  for (uint32_t i = first; i < end; ++i) {
    const Face& face = Faces[i];
    const RasterVertex &a = CornerOf(face.a), &b = CornerOf(face.b), &c = CornerOf(face.c);
    FrameFaceBounds[i] = {std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}),
                          std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x})};
  }
  // The runs starting in the range; first is a multiple of kFaceGroupSize and end the
  // next multiple or FaceCount, so that a run's faces are all derived by now.
  for (uint32_t run = first; run < end; run += kFaceGroupSize) {
    const uint32_t runEnd = std::min<uint32_t>(end, run + kFaceGroupSize);
    FaceBounds group = FrameFaceBounds[run];
    for (uint32_t i = run + 1; i < runEnd; ++i) {
      const FaceBounds& face = FrameFaceBounds[i];
      group = {std::min(group.lowY, face.lowY), std::max(group.highY, face.highY),
               std::min(group.lowX, face.lowX), std::max(group.highX, face.highX)};
    }
    FrameFaceGroupBounds[run / kFaceGroupSize] = group;
  }
}

namespace {

// TriangleMissesBand(corners, band, BandTest::Quadrant) from the face's bounds.
bool FaceMissesQuadrant(const FaceBounds& bounds, const RenderBand& band) {
  return bounds.highY <= band.ymin || bounds.lowY >= band.ymax || bounds.highX < band.xmin ||
         bounds.lowX >= band.xmax;
}

// Calls visit(face index, its bounds) for each face that FaceMissesQuadrant does not pass
// over, in Faces order; the runs that miss the band are passed over whole.
template <class Visit>
void ForEachFaceInQuadrant(const RenderBand& band, const Visit& visit) {
  for (uint32_t first = 0; first < FaceCount; first += kFaceGroupSize) {
    if (FaceMissesQuadrant(FrameFaceGroupBounds[first / kFaceGroupSize], band)) continue;
    const uint32_t end = std::min<uint32_t>(FaceCount, first + kFaceGroupSize);
    for (uint32_t i = first; i < end; ++i) {
      if (!FaceMissesQuadrant(FrameFaceBounds[i], band)) visit(i, FrameFaceBounds[i]);
    }
  }
}
MapCoordinates NormalMapOf(uint16_t vertex) { return FrameNormalMaps[vertex]; }

// The mean of the three corner normals (MeanNormalXY), its map coordinates as those of a
// vertex normal.
MapCoordinates MeanNormalMapCoordinates(const Face& face) {
  float x, y;
  MeanNormalXY(RotatedNormals[face.a], RotatedNormals[face.b], RotatedNormals[face.c], &x, &y);
  return MapCoordinatesOf(x, y);
}

// The LightMap texel at row v, column u. A normal that is not of unit length (or not a
// number) could point outside the map; it reads the nearest edge texel instead.
uint32_t LightMapColour(MapCoordinates map) {
  const auto clamp = [](int32_t value) { return std::clamp(value, int32_t{0}, kMapLast); };
  return LightMap[clamp(map.v) * kMapSize + clamp(map.u)];
}

// Draw model 0: the spot-lit colours, the corners handed over as c, b, a.
void DrawSpotLitFace(const RasterTarget& target, const RenderBand& band, const Face& face,
                     const RasterVertex (&corners)[3]) {
  const RasterVertex reversed[3] = {corners[2], corners[1], corners[0]};
  const CornerColour colours[3] = {SpotLitColourOf(face.c), SpotLitColourOf(face.b),
                                   SpotLitColourOf(face.a)};
  DrawGouraudTriangle(target, band, reversed, colours);
}


// The LightMap colour of a corner's normal, split into its bytes.
CornerColour LightColourOf(uint16_t vertex) {
  const uint32_t colour = LightMapColour(NormalMapOf(vertex));
  return {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
          static_cast<uint8_t>(colour >> 16)};
}

// The map coordinates of a corner normal for the map drawer. A normal that is not of unit
// length (or not a number) is put just off the map, so that its face is skipped rather
// than wrapped onto the map.
MapPoint NormalMapPointOf(uint16_t vertex) {
  const MapCoordinates map = NormalMapOf(vertex);
  const auto offMapAtMost = [](int32_t value) {
    return static_cast<int16_t>(std::clamp(value, int32_t{-1}, int32_t{kMapSize}));
  };
  return {offMapAtMost(map.u), offMapAtMost(map.v)};
}

MapPoint TexCoordPointOf(uint16_t vertex) { return {TexCoords[vertex].u, TexCoords[vertex].v}; }

// The light colours of the vertex normals, derived once per frame before the bands of
// the Gouraud models are drawn (DeriveLightColours): each vertex is a corner of about
// six faces.
alignas(64) CornerColour FrameLightColours[kMaxVertexCount];

void DeriveLightColours() {
  for (uint32_t v = 0; v < VertexCount; ++v) {
    FrameLightColours[v] = LightColourOf(static_cast<uint16_t>(v));
  }
}

// Draw model 2.
void DrawGouraudFace(const RasterTarget& target, const RenderBand& band, const Face& face,
                     const RasterVertex (&corners)[3]) {
  const CornerColour colours[3] = {FrameLightColours[face.a], FrameLightColours[face.b],
                                   FrameLightColours[face.c]};
  DrawGouraudTriangle(target, band, corners, colours);
}

// Draw model 3: the EnvironmentMap at the map coordinates of the corner normals.
void DrawEnvironmentFace(const RasterTarget& target, const RenderBand& band, const Face& face,
                         const RasterVertex (&corners)[3]) {
  const MapPoint points[3] = {NormalMapPointOf(face.a), NormalMapPointOf(face.b),
                              NormalMapPointOf(face.c)};
  DrawMappedTriangle(target, band, corners, points, EnvironmentMap);
}

// Draw model 5: the TextureMap at the TexCoords.
void DrawTextureFace(const RasterTarget& target, const RenderBand& band, const Face& face,
                     const RasterVertex (&corners)[3]) {
  const MapPoint points[3] = {TexCoordPointOf(face.a), TexCoordPointOf(face.b),
                              TexCoordPointOf(face.c)};
  DrawMappedTriangle(target, band, corners, points, TextureMap);
}

// Draw model 6.
void DrawGouraudTextureFace(const RasterTarget& target, const RenderBand& band, const Face& face,
                            const RasterVertex (&corners)[3]) {
  const CornerColour colours[3] = {FrameLightColours[face.a], FrameLightColours[face.b],
                                   FrameLightColours[face.c]};
  const MapPoint points[3] = {TexCoordPointOf(face.a), TexCoordPointOf(face.b),
                              TexCoordPointOf(face.c)};
  DrawGouraudTexturedTriangle(target, band, corners, colours, points, TextureMap);
}

// A corner's texture coordinates and the map coordinates of its normal.
MapCorner MapCornerOf(uint16_t vertex) {
  const TexCoord& t = TexCoords[vertex];
  const MapCoordinates map = NormalMapOf(vertex);
  return {static_cast<uint16_t>(t.u), static_cast<uint16_t>(t.v), static_cast<uint16_t>(map.u),
          static_cast<uint16_t>(map.v)};
}

Float4 NormalOf(uint16_t vertex) {
  const Vec3& n = RotatedNormals[vertex];
  return {n.x, n.y, n.z, 0.0f};
}

TexturePoint TexturePointOf(uint16_t vertex) {
  const TexCoord& t = TexCoords[vertex];
  return {static_cast<uint16_t>(t.u), static_cast<uint16_t>(t.v)};
}

// Draw models 4, 7 and 8: the map attributes of a face's corners.
struct MapCorners {
  MapCorner at[3];
};

MapCorners MapCornersOf(const Face& face) {
  return {{MapCornerOf(face.a), MapCornerOf(face.b), MapCornerOf(face.c)}};
}

void DrawBumpFace(const RasterTarget& target, const RenderBand& band, const Face& face,
                  const RasterVertex (&corners)[3]) {
  const MapCorners m = MapCornersOf(face);
  DrawBumpTriangle(target, band, corners, m.at, EnvironmentMap, BumpSlopes);
}

void DrawDoubleTextureFace(const RasterTarget& target, const RenderBand& band, const Face& face,
                           const RasterVertex (&corners)[3]) {
  const MapCorners m = MapCornersOf(face);
  DrawDoubleTextureTriangle(target, band, corners, m.at, EnvironmentMap, TextureMap);
}

void DrawBumpTexturedFace(const RasterTarget& target, const RenderBand& band, const Face& face,
                          const RasterVertex (&corners)[3]) {
  const MapCorners m = MapCornersOf(face);
  DrawBumpTexturedTriangle(target, band, corners, m.at, EnvironmentMap, BumpSlopes,
                           TextureMap);
}

// The clear the render threads make of their own bands before drawing this frame.
struct BandClear {
  bool enabled;
  uint32_t depthValue;  // IntDepth or FloatDepth clear of the DepthBuffer
  PixelArea area;       // the part of the Viewport to clear
};
BandClear FrameBandClear = {false, 0, kNoPixels};  // written before the threads start

PixelArea AreaOf(const RenderBand& band) { return {band.xmin, band.ymin, band.xmax, band.ymax}; }

// Draw models 15 and 16: per Viewport pixel, the mark of the face left nearest in it by the
// marking pass of its band, FrameLitStamp | face index. The stamp is new each frame and
// never 0, so that no cell holds a mark of this frame before its marking pass.
std::vector<uint32_t> FrameLitMarks;
uint32_t FrameLitStamp = 0;

bool UsesLitMarks(int model) { return model == kDrawModelPhong || model == kDrawModelBilinearPhong; }

void PrepareLitMarks() {
  const size_t cells = size_t{ViewportWidth} * ViewportHeight;
  FrameLitStamp += kMarkStampStep;  // 0 again after 65535 frames
  if (FrameLitMarks.size() != cells || FrameLitStamp == 0) {
    FrameLitMarks.assign(cells, 0);
    FrameLitStamp = kMarkStampStep;
  }
}

// True when the face's corners run one way round on the screen: the faces of a closed
// surface that face the viewer, where its faces all run so. Zero area counts as not.
bool LitFaceTurnsForward(const RasterVertex (&corners)[3]) {
  const int64_t abx = corners[1].x - corners[0].x, aby = corners[1].y - corners[0].y;
  const int64_t acx = corners[2].x - corners[0].x, acy = corners[2].y - corners[0].y;
  return abx * acy - aby * acx < 0;
}

// Per render thread: the faces the marking pass leaves for after the others, and the
// greatest depths of the blocks of the band once the others are marked.
thread_local uint16_t ThreadLaterFaces[kMaxFaceCount];
thread_local DepthBlocks ThreadDepthBlocks;

// Draw models 15 and 16 over one band: the depth test of every face reaching it, which
// marks the pixels each is left nearest in and colours them as it goes:
// MarkFace(face, its corners, its normals, its mark, unmarkedDepth, out of order) marks
// and colours one face and tells whether it took a cell. The image is that of drawing
// the faces one after another.
// The faces turned forward are marked first; the others after them, out of order, and
// only where the depths the first left do not hide them whole: on a closed surface the
// faces turned away lie behind those turned forward, and few of its pixels are coloured
// more than once.
template <class MarkFace>
void DrawNearestLitFaces(const RasterTarget& target, const RenderBand& band,
                         const MarkFace& markFace) {
  uint32_t* marks = FrameLitMarks.data();
  uint16_t* later = ThreadLaterFaces;
  uint32_t laterCount = 0;
  // The cells the reaching faces' corners span within the band: no other cell is marked.
  int32_t top = band.ymax, bottom = band.ymin, left = band.xmax, right = band.xmin;
  ForEachFaceInQuadrant(band, [&](uint32_t i, const FaceBounds& bounds) {
    later[laterCount++] = static_cast<uint16_t>(i);
    top = std::min<int32_t>(top, bounds.lowY);
    bottom = std::max<int32_t>(bottom, bounds.highY);
    left = std::min<int32_t>(left, bounds.lowX);
    right = std::max<int32_t>(right, bounds.highX + 1);
  });
  top = std::max<int32_t>(top, band.ymin), bottom = std::min<int32_t>(bottom, band.ymax);
  left = std::max<int32_t>(left, band.xmin), right = std::min<int32_t>(right, band.xmax);
  const PixelArea area = {left, top, right, bottom};
  // The band's clear, when the frame has one: around the marked area as usual; inside
  // it the marking pass takes the unmarked cells as cleared, and clears them after.
  const bool clears = FrameBandClear.enabled;
  const float clearDepth = std::bit_cast<float>(FrameBandClear.depthValue);
  const float* unmarkedDepth = clears ? &clearDepth : nullptr;
  if (clears) {
    const PixelArea clear = Intersection(AreaOf(band), FrameBandClear.area);
    if (IsEmpty(area)) {
      ClearViewportArea(clear, FrameBandClear.depthValue);
    } else {
      const PixelArea rows = {clear.left, std::max(clear.top, area.top), clear.right,
                              std::min(clear.bottom, area.bottom)};
      ClearViewportArea({clear.left, clear.top, clear.right, std::min(clear.bottom, area.top)},
                        FrameBandClear.depthValue);
      ClearViewportArea({clear.left, std::max(clear.top, area.bottom), clear.right, clear.bottom},
                        FrameBandClear.depthValue);
      ClearViewportArea({rows.left, rows.top, std::min(rows.right, area.left), rows.bottom},
                        FrameBandClear.depthValue);
      ClearViewportArea({std::max(rows.left, area.right), rows.top, rows.right, rows.bottom},
                        FrameBandClear.depthValue);
    }
  }
  // The faces turned forward, marked in order; the others kept for after them.
  const uint32_t faces = laterCount;
  laterCount = 0;
  for (uint32_t k = 0; k < faces; ++k) {
    const uint32_t i = later[k];
    const Face& face = Faces[i];
    const RasterVertex corners[3] = {CornerOf(face.a), CornerOf(face.b), CornerOf(face.c)};
    if (!LitFaceTurnsForward(corners)) {
      later[laterCount++] = static_cast<uint16_t>(i);
      continue;
    }
    const Float4 normals[3] = {NormalOf(face.a), NormalOf(face.b), NormalOf(face.c)};
    markFace(face, corners, normals, FrameLitStamp | i, unmarkedDepth, false);
  }
  // The unmarked cells are cleared as the blocks are measured when there are faces left
  // to mark; the cells those take are coloured after.
  const bool measures = laterCount != 0 && !IsEmpty(area);
  if (measures) {
    DepthBlocks& blocks = ThreadDepthBlocks;
    MeasureDepthBlocks(target, area, &blocks, clears ? marks : nullptr, FrameLitStamp,
                       clearDepth, clears);
    for (uint32_t k = 0; k < laterCount; ++k) {
      const uint32_t i = later[k];
      const FaceBounds& bounds = FrameFaceBounds[i];
      const PixelArea reach = Intersection(area, {bounds.lowX, bounds.lowY, bounds.highX + 1,
                                                  bounds.highY});
      const Face& face = Faces[i];
      const RasterVertex corners[3] = {CornerOf(face.a), CornerOf(face.b), CornerOf(face.c)};
      if (LitTriangleBehindBlocks(blocks, corners, reach)) continue;
      const Float4 normals[3] = {NormalOf(face.a), NormalOf(face.b), NormalOf(face.c)};
      markFace(face, corners, normals, FrameLitStamp | i, unmarkedDepth, true);
    }
  }
  if (clears && !measures) ClearUnmarkedCells(target, area, marks, FrameLitStamp, clearDepth);
  DrawQueuedLitGroups();
}

// Draw model 15 over one band: the lights in lanes are made once for all its faces.
void DrawPhongBand(const RasterTarget& target, const RenderBand& band) {
  const PhongLightLanes lights = LanesOf(PhongLights);
  uint32_t* marks = FrameLitMarks.data();
  DrawNearestLitFaces(target, band,
                      [&](const Face&, const RasterVertex (&corners)[3],
                          const Float4 (&normals)[3], uint32_t mark, const float* unmarkedDepth,
                          bool outOfOrder) {
                        return MarkAndQueuePhongTriangle(target, band, corners, normals, lights,
                                                         marks, mark, unmarkedDepth, outOfOrder);
                      });
}

// Draw model 16 over one band, lit by the direction of light 0.
void DrawBilinearPhongBand(const RasterTarget& target, const RenderBand& band) {
  const Vec3& light = LightSources[0].direction;
  const Float4 direction = {light.x, light.y, light.z, 0.0f};
  uint32_t* marks = FrameLitMarks.data();
  DrawNearestLitFaces(target, band,
                      [&](const Face& face, const RasterVertex (&corners)[3],
                          const Float4 (&normals)[3], uint32_t mark, const float* unmarkedDepth,
                          bool outOfOrder) {
                        const TexturePoint texCoords[3] = {TexturePointOf(face.a),
                                                           TexturePointOf(face.b),
                                                           TexturePointOf(face.c)};
                        return MarkAndQueueBilinearPhongTriangle(
                            target, band, corners, normals, texCoords, TextureMap, direction,
                            marks, mark, unmarkedDepth, outOfOrder);
                      });
}

// A line endpoint: the screen x, y and z rounded (ties to even) and saturated to 16 bits.
struct LineCorner {
  int16_t x, y, z;
};

LineCorner LineCornerOf(uint16_t vertex) {
  const Vec3& p = ScreenVertices[vertex];
  return {RoundToInt16Saturated(p.x), RoundToInt16Saturated(p.y), RoundToInt16Saturated(p.z)};
}

// Draw model 9: the LightMap colour of the normal at each end.
GouraudLinePoint GouraudLinePointOf(uint16_t vertex) {
  const LineCorner c = LineCornerOf(vertex);
  const CornerColour colour = LightColourOf(vertex);
  return {c.x, c.y, c.z, colour.red, colour.green, colour.blue};
}

// Draw model 11 reads the map at the map coordinates of the normals, saturated to 16 bits;
// the line wraps any of them onto the map.
TexturedLinePoint NormalLinePointOf(uint16_t vertex) {
  const LineCorner c = LineCornerOf(vertex);
  const MapCoordinates map = NormalMapOf(vertex);
  const auto saturate = [](int32_t value) {
    return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
  };
  return {c.x, c.y, c.z, saturate(map.u), saturate(map.v)};
}

// Draw model 12 reads the TextureMap at the TexCoords.
TexturedLinePoint TexCoordLinePointOf(uint16_t vertex) {
  const LineCorner c = LineCornerOf(vertex);
  return {c.x, c.y, c.z, TexCoords[vertex].u, TexCoords[vertex].v};
}

// The depth-tested line models hand each edge over from its second vertex to its first.
void DrawGouraudEdge(const RasterTarget& target, const Edge& edge) {
  DrawGouraudLine(target, GouraudLinePointOf(edge.second), GouraudLinePointOf(edge.first));
}

void DrawEnvironmentEdge(const RasterTarget& target, const Edge& edge) {
  DrawTexturedLine(target, NormalLinePointOf(edge.second), NormalLinePointOf(edge.first),
                   EnvironmentMap);
}

void DrawTextureEdge(const RasterTarget& target, const Edge& edge) {
  DrawTexturedLine(target, TexCoordLinePointOf(edge.second), TexCoordLinePointOf(edge.first),
                   TextureMap);
}

// Draw model 13: a green 2-D line from the first vertex to the second, without depth,
// drawn only when both ends round to pixels of the Viewport.
void DrawPlainEdge(const RasterTarget& target, const Edge& edge) {
  const Vec3& a = ScreenVertices[edge.first];
  const Vec3& b = ScreenVertices[edge.second];
  const int32_t xa = RoundToInt(a.x), ya = RoundToInt(a.y);
  const int32_t xb = RoundToInt(b.x), yb = RoundToInt(b.y);
  const auto inside = [&target](int32_t x, int32_t y) {
    return x >= 0 && x < target.width && y >= 0 && y < target.height;
  };
  if (inside(xa, ya) && inside(xb, yb)) DrawLine(xa, ya, xb, yb);
}

using EdgeDrawer = void (*)(const RasterTarget&, const Edge&);

// One pass over the Edges list with the edge drawer bound at compile time. The line
// models own the whole Viewport; the band is not consulted.
template <EdgeDrawer DrawEdge>
void DrawEveryEdge(const RasterTarget& target, const RenderBand&) {
  ForgetViewportInk();  // the lines do not report what they draw
  SetDrawState(target.pixels, static_cast<uint32_t>(target.width), kDrawGreen);
  for (uint32_t i = 0; i < EdgeCount; ++i) DrawEdge(target, Edges[i]);
}

using FaceDrawer = void (*)(const RasterTarget&, const RenderBand&, const Face&,
                            const RasterVertex (&)[3]);
using BandDrawer = void (*)(const RasterTarget&, const RenderBand&);

// One pass over the faces with the face drawer bound at compile time. A face the band
// passes over by the drawer's own band test, or with no row in the band, is left before
// its attributes are derived.
template <FaceDrawer DrawFace, BandTest kBandTest>
void DrawEveryFace(const RasterTarget& target, const RenderBand& band) {
  for (uint32_t i = 0; i < FaceCount; ++i) {
    const Face& face = Faces[i];
    const RasterVertex corners[3] = {CornerOf(face.a), CornerOf(face.b), CornerOf(face.c)};
    if (kBandTest == BandTest::NegativeSigns && TriangleMissesBand(corners, band, BandTest::Rows)) {
      continue;
    }
    if (!TriangleMissesBand(corners, band, kBandTest)) DrawFace(target, band, face, corners);
  }
}

// Draw model 17 in one band: the depth pre-pass over all faces, which leaves the band's
// cells as one pass over the whole Viewport does, then the lit layers, which read only
// the band's own cells. No band waits for another. The pre-pass keeps the spans of the
// faces reaching the band for the lit layers, in Faces order; the faces it finds no
// room for are walked again by the lit layers.
void DrawGlassBand(const RasterTarget& target, const RenderBand& band) {
  uint16_t reaching[kMaxFaceCount];  // 128 KB of the thread's stack
  uint32_t reachingCount = 0, keptCount = 0;
  BeginGlassBand();
  ForEachFaceInQuadrant(band, [&](uint32_t i, const FaceBounds&) {
    const Face& face = Faces[i];
    const RasterVertex corners[3] = {CornerOf(face.a), CornerOf(face.b), CornerOf(face.c)};
    reaching[reachingCount++] = static_cast<uint16_t>(i);
    if (keptCount + 1 == reachingCount) {
      const Float4 normals[3] = {NormalOf(face.a), NormalOf(face.b), NormalOf(face.c)};
      if (KeepGlassTriangle(target, band, corners, normals)) {
        ++keptCount;
        return;
      }
    }
    DrawDepthTriangle(target, band, corners);
  });
  const GlassLights lights = PrepareGlassLights(PhongLights);
  LightKeptGlassTriangles(target, lights);
  for (uint32_t k = keptCount; k < reachingCount; ++k) {
    const Face& face = Faces[reaching[k]];
    const RasterVertex corners[3] = {CornerOf(face.a), CornerOf(face.b), CornerOf(face.c)};
    const Float4 normals[3] = {NormalOf(face.a), NormalOf(face.b), NormalOf(face.c)};
    DrawGlassTriangle(target, band, corners, normals, lights);
  }
}

// Draw models 1 and 10 (over the whole Viewport or the rows of one of its row bands):
// the faces in chunks, first the faces of the chunk the band may draw, then their
// colours from the LightMap at the mean normal, then the triangles. The colours of a
// chunk do not wait on one another, so their memory reads overlap.
template <BandTest kBandTest, bool kFloatDepth>
void DrawEveryFlatFace(const RasterTarget& target, const RenderBand& band) {
  constexpr uint32_t kChunk = 64;
  for (uint32_t first = 0; first < FaceCount; first += kChunk) {
    const uint32_t end = std::min<uint32_t>(FaceCount, first + kChunk);
    uint32_t drawn[kChunk];
    uint32_t count = 0;
    for (uint32_t i = first; i < end; ++i) {
      const Face& face = Faces[i];
      const RasterVertex corners[3] = {CornerOf(face.a), CornerOf(face.b), CornerOf(face.c)};
      if (kBandTest == BandTest::NegativeSigns && TriangleMissesBand(corners, band, BandTest::Rows)) {
        continue;
      }
      if (!TriangleMissesBand(corners, band, kBandTest)) drawn[count++] = i;
    }
    uint32_t colours[kChunk];
    for (uint32_t k = 0; k < count; ++k) {
      colours[k] = LightMapColour(MeanNormalMapCoordinates(Faces[drawn[k]]));
    }
    for (uint32_t k = 0; k < count; ++k) {
      const Face& face = Faces[drawn[k]];
      const RasterVertex corners[3] = {CornerOf(face.a), CornerOf(face.b), CornerOf(face.c)};
      if (kFloatDepth) {
        DrawFlatTriangleFloatDepth(target, band, corners, colours[k]);
      } else {
        DrawFlatTriangle(target, band, corners, colours[k]);
      }
    }
  }
}

// The drawer of each draw model, chosen once per band. nullptr draws nothing: the nodes
// (drawn by DrawBand) and the models whose drawers are not built.
constexpr BandDrawer kBandDrawers[kDrawModelCount] = {
    DrawEveryFace<DrawSpotLitFace, BandTest::Rows>,                  // 0 shadow + spot light
    DrawEveryFlatFace<BandTest::Rows, false>,                        // 1 flat shading
    DrawEveryFace<DrawGouraudFace, BandTest::Rows>,                  // 2 Gouraud
    DrawEveryFace<DrawEnvironmentFace, BandTest::Rows>,              // 3 environment mapping
    DrawEveryFace<DrawBumpFace, BandTest::Rows>,                     // 4 bump mapping
    DrawEveryFace<DrawTextureFace, BandTest::Rows>,                  // 5 texture mapping
    DrawEveryFace<DrawGouraudTextureFace, BandTest::Rows>,           // 6 Gouraud and texture
    DrawEveryFace<DrawDoubleTextureFace, BandTest::Rows>,            // 7 double texture
    DrawEveryFace<DrawBumpTexturedFace, BandTest::Rows>,             // 8 bump and texture
    DrawEveryEdge<DrawGouraudEdge>,                                  // 9 Gouraud lines
    DrawEveryFlatFace<BandTest::NegativeSigns, true>,                // 10 flat, float depth
    DrawEveryEdge<DrawEnvironmentEdge>,                              // 11 environment lines
    DrawEveryEdge<DrawTextureEdge>,                                  // 12 textured lines
    DrawEveryEdge<DrawPlainEdge>,                                    // 13 plain 2-D lines
    nullptr,                                                         // 14 nodes
    DrawPhongBand,                                                   // 15 Phong
    DrawBilinearPhongBand,                                           // 16 bilinear texture and Phong
    DrawGlassBand,                                                   // 17 glass
};

int FrameThreads = 1;  // render threads of this frame, written before they start
// What the spans of each render thread reached this frame; thread t writes entry t.
PixelArea FrameThreadAreas[kMaxRenderThreads];


void ClearBandPart(const RenderBand& band) {
  if (!FrameBandClear.enabled || UsesLitMarks(DrawModel())) return;  // they clear as they mark
  const PixelArea clear = Intersection(AreaOf(band), FrameBandClear.area);
  if (DrawModel() == kDrawModelShadow) {
    ClearAroundFloor(clear, FrameBandClear.depthValue);  // the floor writes the rest
  } else {
    ClearViewportArea(clear, FrameBandClear.depthValue);
  }
}

// The quadrant models' tiles of this frame: the next one to be claimed, and how many
// there are.
std::atomic<int> FrameNextQuadrantTile{0};
int FrameQuadrantTiles = 0;  // written before the threads start
// Draw model 0's row tiles of this frame, claimed from the same counter: the sphere's
// lower half, its shadow and the lit floor seldom split evenly at a fixed row, and a
// thread that is free takes the next tile. Every tile keeps its own floor strips and
// shadow marks, so the picture is that of any cut into row bands.
int FrameShadowTiles = 0;  // written before the threads start
RenderBand QuadrantTile(int tile);
RenderBand RowBand(int band, int count, uint16_t xmin, uint16_t xmax);

// The frame's vertex work, when RenderFrame leaves it to the render threads: the
// vertices and then the face bounds (UsesFaceBounds) in chunks, each claimed by
// a thread that is free, every chunk of a step ended before any thread goes on. The
// chunks are whole groups of the vertex lanes.
constexpr uint32_t kVertexChunk = 256;
constexpr uint32_t kFaceChunk = 512;
static_assert(kFaceChunk % kFaceGroupSize == 0, "a chunk of faces holds whole runs");
struct SharedStep {
  std::atomic<uint32_t> next{0};  // the next chunk to be claimed
  uint32_t chunks = 0;            // written before the threads start
  RunStepCount ended;
};
SharedStep FrameVertexStep, FrameFaceStep;

void StartStep(SharedStep& step, uint32_t items, uint32_t chunk) {
  step.next.store(0, std::memory_order_relaxed);
  step.chunks = (items + chunk - 1) / chunk;
  step.ended.ended.store(0, std::memory_order_relaxed);
}

template <class Work>
void ShareStep(SharedStep& step, uint32_t items, uint32_t chunk, const Work& work) {
  uint32_t done = 0;
  for (uint32_t c = step.next.fetch_add(1, std::memory_order_relaxed); c < step.chunks;
       c = step.next.fetch_add(1, std::memory_order_relaxed)) {
    work(c * chunk, std::min(items, (c + 1) * chunk));
    ++done;
  }
  if (done != 0) PlatformEndShares(step.ended, done);
  PlatformAwaitShares(step.ended, step.chunks);
}

void ShareVertexWork(bool faceBounds) {
  ShareStep(FrameVertexStep, VertexCount, kVertexChunk, TransformVertexRange);
  if (faceBounds) ShareStep(FrameFaceStep, FaceCount, kFaceChunk, DeriveFaceBoundRange);
}

bool FrameSharesVertexWork = false;  // written before the threads start

// The procedure of render thread t: its share of the frame's vertex work when it has
// been left to the threads, then bands t, t + FrameThreads, ... of this frame; for
// draw models 0 and 15 to 17 the tiles that are left when it is free, so that threads sharing
// a processor leave the work to those that have one. Bands drawn on another thread (when
// their own could not be started) keep that thread's own span area apart. Each band sends
// the window its own changed part as soon as it is drawn, beside the others.
void RenderThread(int thread) {
  const int model = DrawModel();
  if (FrameSharesVertexWork) ShareVertexWork(UsesFaceBounds(model));
  const PixelArea callers = ThreadSpanArea;
  ThreadSpanArea = kNoPixels;
  if (model == kDrawModelShadow) {
    for (int tile = FrameNextQuadrantTile.fetch_add(1, std::memory_order_relaxed);
         tile < FrameShadowTiles;
         tile = FrameNextQuadrantTile.fetch_add(1, std::memory_order_relaxed)) {
      const RenderBand band = RowBand(tile, FrameShadowTiles, 0, ViewportWidth);
      ClearBandPart(band);
      const PixelArea earlier = ThreadSpanArea;
      ThreadSpanArea = kNoPixels;  // each tile presents only what it drew
      DrawShadowModelBand(band);
      PresentBandPart(AreaOf(band), ThreadSpanArea);
      ThreadSpanArea = Union(earlier, ThreadSpanArea);
    }
  } else if (model >= kFirstQuadrantModel) {
    for (int tile = FrameNextQuadrantTile.fetch_add(1, std::memory_order_relaxed);
         tile < FrameQuadrantTiles;
         tile = FrameNextQuadrantTile.fetch_add(1, std::memory_order_relaxed)) {
      const RenderBand band = QuadrantTile(tile);
      ClearBandPart(band);
      DrawFacesInBand(band);
      PresentBandPart(AreaOf(band), ThreadSpanArea);
    }
  } else {
    for (int band = thread; band < BandCount(model); band += FrameThreads) {
      ClearBandPart(ThreadBand(model, band));
      DrawBand(band);
      PresentBandPart(AreaOf(ThreadBand(model, band)), ThreadSpanArea);
    }
  }
  FrameThreadAreas[thread] = ThreadSpanArea;
  ThreadSpanArea = callers;
}

// Row band `band` of `count` equal bands between columns xmin and xmax: rows
// band * H / count <= y < (band + 1) * H / count.
RenderBand RowBand(int band, int count, uint16_t xmin, uint16_t xmax) {
  const uint32_t height = ViewportHeight;
  return {static_cast<uint16_t>(height * band / count),
          static_cast<uint16_t>(height * (band + 1) / count), xmin, xmax};
}

// Tile `tile` of draw models 15 to 17: the halves of the Viewport that the quadrants' columns
// make, each cut into FrameQuadrantTiles / 2 row bands, taken in turn from the middle
// row outwards, alternately below and above it: the object, placed about the Viewport's
// centre, is deepest there, so that the tiles taken last are the light ones and the
// threads end together. A row cut leaves every pixel as it was; the tiles share no cell.
RenderBand QuadrantTile(int tile) {
  const uint16_t width = ViewportWidth, halfWidth = width / 2;
  const bool rightHalf = (tile & 1) != 0;
  const int rows = FrameQuadrantTiles / 2, taken = tile / 2;
  const int middle = (rows - 1) / 2;
  const int row = taken % 2 != 0 ? middle + (taken + 1) / 2 : middle - taken / 2;
  return RowBand(row, rows, rightHalf ? halfWidth : uint16_t{0}, rightHalf ? width : halfWidth);
}

// Row bands of the left and the right half of the Viewport for the quadrant models:
// half the threads each, the left half taking the odd one; 2 and 2 as specified.
int LeftHalfBands() { return RenderThreadCount == 0 ? 2 : (RenderThreadCount + 1) / 2; }
int RightHalfBands() { return RenderThreadCount == 0 ? 2 : std::max(RenderThreadCount / 2, 1); }

}  // namespace

int RenderThreadCount = 0;
bool FrameVerticesOnThreads = false;

bool DrawnOnRenderThreads(int model) {
  return model < kFirstMainThreadModel || model > kLastMainThreadModel ||
         (model == kDrawModelFloatFlat && RenderThreadCount != 0);
}

int BandThreadCount(int model) {
  const int bands = BandCount(model);
  return RenderThreadCount == 0 ? bands : std::min(bands, RenderThreadCount);
}

const uint64_t* BandThreadMasks() { return RenderThreadCount == 0 ? kAffinityMasks : kUnpinned; }

void DeriveVertexValues(uint32_t first, uint32_t end) {
  const int model = DrawModel();
  DeriveCornerRange(first, end);
  if (model == kDrawModelShadow) DeriveSpotLightColourRange(first, end);
  if (model == kDrawModelGouraud || model == kDrawModelGouraudTexture) {
    for (uint32_t v = first; v < end; ++v) FrameLightColours[v] = LightColourOf(static_cast<uint16_t>(v));
  }
}

int BandCount(int drawModel) {
  if (drawModel <= kLastRowBandModel) {
    return RenderThreadCount == 0 ? kRowBandThreads : RenderThreadCount;
  }
  if (drawModel >= kFirstQuadrantModel) return LeftHalfBands() + RightHalfBands();
  if (drawModel == kDrawModelFloatFlat && RenderThreadCount != 0) return RenderThreadCount;
  return 1;
}

RenderBand ThreadBand(int drawModel, int band) {
  const uint16_t width = ViewportWidth, halfWidth = width / 2;
  if (drawModel >= kFirstQuadrantModel) {
    const int left = LeftHalfBands(), right = RightHalfBands();
    // Equal halves go row by row, left then right: 0 top left, 1 top right, ...
    if (left == right) {
      const bool rightHalf = (band & 1) != 0;
      return RowBand(band / 2, left, rightHalf ? halfWidth : uint16_t{0},
                     rightHalf ? width : halfWidth);
    }
    if (band < left) return RowBand(band, left, 0, halfWidth);
    return RowBand(band - left, right, halfWidth, width);
  }
  return RowBand(band, BandCount(drawModel), 0, width);
}

// x and y are worked on together in double precision whenever that gives the extended
// result. Both double sums exact (a two-sum error of zero) are the extended sums s, and
// s has at most 53 significant bits. A float halfway point m is then a multiple of s's
// last place (of 53 or 64 bits), so s / 3 either is m or lies at least a third of that
// place from it, more than half the quotient's last place in either precision: neither
// quotient rounds onto a halfway point, and both round to the float nearest s / 3. An
// inexact sum (a tiny component beside a large one, or not a number) is redone in
// extended precision.
void MeanNormalXY(const Vec3& a, const Vec3& b, const Vec3& c, float* x, float* y) {
  const auto pair = [](const Vec3& n) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&n.x))));
  };
  const auto addError = [](__m128d p, __m128d q, __m128d sum) {  // p + q - sum, exactly
    const __m128d qPart = _mm_sub_pd(sum, p);
    const __m128d pPart = _mm_sub_pd(sum, qPart);
    return _mm_add_pd(_mm_sub_pd(p, pPart), _mm_sub_pd(q, qPart));
  };
  const __m128d pa = pair(a), pb = pair(b), pc = pair(c);
  const __m128d ab = _mm_add_pd(pa, pb);
  const __m128d sum = _mm_add_pd(ab, pc);
  const __m128d errors = _mm_or_pd(addError(pa, pb, ab), addError(ab, pc, sum));
  if (_mm_movemask_pd(_mm_cmpeq_pd(errors, _mm_setzero_pd())) == 3) {
    const __m128 mean = _mm_cvtpd_ps(_mm_div_pd(sum, _mm_set1_pd(3.0)));
    *x = _mm_cvtss_f32(mean);
    *y = _mm_cvtss_f32(_mm_shuffle_ps(mean, mean, 1));
    return;
  }
  const long double three = 3.0L;
  *x = static_cast<float>((static_cast<long double>(a.x) + b.x + c.x) / three);
  *y = static_cast<float>((static_cast<long double>(a.y) + b.y + c.y) / three);
}

void DeriveCornerValues() {
  DeriveCornerRange(0, VertexCount);
  if (UsesFaceBounds(DrawModel())) DeriveFaceBounds();
  if (UsesLitMarks(DrawModel())) PrepareLitMarks();
}

void DrawFacesInBand(const RenderBand& band) {
  const int model = DrawModel();
  if (model >= kDrawModelCount || kBandDrawers[model] == nullptr) return;
  const RasterTarget target = {FrameBuffer, DepthBuffer, ViewportWidth, ViewportHeight};
  kBandDrawers[model](target, band);
}

void DrawBand(int band) {
  const int model = DrawModel();
  if (model == kDrawModelNodes) {
    DrawNodes();
    return;
  }
  const RenderBand rows = ThreadBand(model, band);
  if (model == kDrawModelShadow) {
    DrawShadowModelBand(rows);
    return;
  }
  DrawFacesInBand(rows);
}

const RasterVertex* FrameCornerTable() { return FrameCorners; }

bool DrawModelClearsInBands(int model) {
  return (model >= kFirstBandClearModel && model <= kLastRowBandModel) ||
         model >= kFirstQuadrantModel ||
         (model == kDrawModelFloatFlat && DrawnOnRenderThreads(model));
}

// The render threads, kept from frame to frame, have all ended this frame's bands when
// this returns; a band whose thread cannot be created is drawn by the thread that would
// have started it.
void RasterizeFrame(bool clearBands, uint32_t depthClear, const PixelArea& clearArea) {
  const int model = DrawModel();
  FrameBandClear = {clearBands && DrawModelClearsInBands(model), depthClear, clearArea};
  const bool onThreads = FrameVerticesOnThreads;
  FrameVerticesOnThreads = false;
  if (!DrawnOnRenderThreads(model)) {
    if (kBandDrawers[model] != nullptr) DeriveCornerValues();
    DrawBand(0);
    return;
  }
  if (!onThreads) {
    DeriveCornerValues();
    if (model == kDrawModelShadow) DeriveSpotLightColours();
    if (model == kDrawModelGouraud || model == kDrawModelGouraudTexture) DeriveLightColours();
  } else {
    StartStep(FrameVertexStep, VertexCount, kVertexChunk);
    StartStep(FrameFaceStep, FaceCount, kFaceChunk);
    if (UsesLitMarks(model)) PrepareLitMarks();  // as DeriveCornerValues does
  }
  FrameSharesVertexWork = onThreads;
  // Draw model 0 lays its floor over the area the band clear restores; without a clear,
  // over all.
  if (model == kDrawModelShadow) {
    BeginShadowModelFrame(FrameBandClear.enabled ? FrameBandClear.area : kEveryPixel);
  }
  FrameThreads = BandThreadCount(model);
  FrameQuadrantTiles = 2 * (model == kDrawModelGlass
                                ? std::max(kGlassTileRows, kGlassTilesPerThread * LeftHalfBands())
                                : std::max(kLitTileRows, kLitTilesPerThread * LeftHalfBands()));
  FrameShadowTiles = std::max(kShadowTiles, kShadowTilesPerThread * FrameThreads);
  FrameNextQuadrantTile.store(0, std::memory_order_relaxed);
  PlatformRunThreads(FrameThreads, RenderThread, BandThreadMasks());
  FrameBandClear.enabled = false;  // a band drawn outside a frame clears nothing
  for (int thread = 0; thread < FrameThreads; ++thread) {
    ThreadSpanArea = Union(ThreadSpanArea, FrameThreadAreas[thread]);
  }
  NoteViewportSentByBands();
}
