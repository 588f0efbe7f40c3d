// RenderFrame and the parts of it that come before and around rasterization.
#include "render/frame.h"

#include <emmintrin.h>

#include <algorithm>

#include "mesh/matrix.h"
#include "mesh/mesh.h"
#include "mesh/options.h"
#include "platform/platform.h"
#include "raster/fill.h"
#include "raster/rounding.h"
#include "raster/screen.h"
#include "render/band.h"
#include "render/overlays.h"
#include "render/shadow.h"

Angles RotationAngles = {0, 0, 0};
Mat3 RotationMatrix = {};
float Zoom = 0.0f;
Mat3 ScreenMatrix = {};
uint16_t AttachX = 200, AttachY = 200, AttachDepth = 200;
int16_t AttachScale = 200;
uint16_t DraggedVertex = 0;
uint16_t DraggedFace[3] = {0, 0, 0};
uint16_t DraggedEdge[2] = {0, 0};
ScreenPoint16 DragStartPoint = {0, 0};
ScreenPoint16 DragCurrentPoint = {0, 0};

namespace {

constexpr int32_t kAttachReference = 200;  // editor point (200, 200, 200) of no offset
constexpr float kAttachScaleUnit = 200.0f;
constexpr uint8_t kMotionBlurOn = 0;

uint32_t ViewportPixelCount() { return uint32_t{ViewportWidth} * ViewportHeight; }

uint32_t DepthClearValue(int model) {
  const bool floatDepth = model == 10 || model == 15 || model == 16 || model == 17;
  return floatDepth ? kFloatDepthClear : kIntDepthClear;
}

// Clears area of the FrameBuffer and the DepthBuffer, or with blur fades the FrameBuffer
// and clears the whole DepthBuffer; true when the render threads will clear area
// instead, each its own band's part, which writes the same cells.
bool ClearBuffers(const PixelArea& area, bool blur, uint32_t depthClear) {
  if (!blur && DrawModelClearsInBands(DrawModel())) return true;
  if (blur) {
    BlurFrame();
    FillWords(DepthBuffer, ViewportPixelCount(), depthClear);
  } else {
    ClearViewportArea(area, depthClear);
  }
  return false;
}

void AddOffset(Vec3* points, uint32_t count, float dx, float dy, float dz) {
  for (uint32_t i = 0; i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
    points[i].z += dz;
  }
}

// Moves the dragged vertex, face or edge by the drag so far (x and y only). A Mesh
// replaced during the drag may no longer have the dragged vertices; they are skipped.
void ApplyDragPreview() {
  const float dx = static_cast<float>(int32_t{DragCurrentPoint.x} - int32_t{DragStartPoint.x});
  const float dy = static_cast<float>(int32_t{DragCurrentPoint.y} - int32_t{DragStartPoint.y});
  const auto move = [&](uint32_t vertex) {
    if (vertex < VertexCount) AddOffset(&ScreenVertices[vertex], 1, dx, dy, 0.0f);
  };
  if (DraggedVertex != 0) move(DraggedVertex - 1u);
  if (DraggedFace[0] != 0 || DraggedFace[1] != 0) {
    for (uint16_t vertex : DraggedFace) move(vertex);
  }
  if (DraggedEdge[0] != 0) {
    move(DraggedEdge[0] - 1u);
    move(DraggedEdge[1]);
  }
}

bool DragPreviewShown() {
  return DraggedVertex != 0 || DraggedFace[0] != 0 || DraggedFace[1] != 0 || DraggedEdge[0] != 0;
}

// The vertex work of a frame on this thread: screen positions, rotated normals, the
// shadow corners, the drag preview and the centre offsets.
void TransformVertices(uint32_t own, uint32_t attached) {
  TransformPoints(ScreenMatrix, Vertices, ScreenVertices, own);
  if (attached != 0) {
    ScaleMatrix(ScreenMatrix, AttachedScaleFactor());
    TransformPoints(ScreenMatrix, Vertices + own, ScreenVertices + own, attached);
  }
  TransformPoints(RotationMatrix, VertexNormals, RotatedNormals, VertexCount);
  // The shadow is cast from the positions centred on the origin, before the drag preview;
  // the render threads draw the floor and the shadow in their bands.
  if (DrawModel() == kDrawModelShadow) DeriveShadowCorners();
  ApplyDragPreview();
  AddOffset(ScreenVertices, own, static_cast<float>(ScreenCentre[0]),
            static_cast<float>(ScreenCentre[1]), static_cast<float>(ScreenCentre[2]));
  if (attached != 0) {
    const Vec3 offset = AttachedOffset();
    AddOffset(ScreenVertices + own, attached, offset.x, offset.y, offset.z);
  }
}

// From this many vertices on, the render threads transform them and derive their values,
// each a slice, before they draw: below it waking them once more costs more than it saves.
// The same for the face bounds of draw models 0 and 15 to 17, which need every corner first.
constexpr uint32_t kVerticesWorthThreads = 8192;
constexpr uint32_t kFacesWorthThreads = 8192;

// The vertex work of this frame on the render threads, written before they start.
struct VertexSlices {
  int count;                  // threads, one a slice
  int shares;                 // slices that are not empty
  int shareBefore[kMaxRenderThreads + 1];  // the slices of the threads before thread t
  uint32_t own;               // the vertices before the attached object's
  Mat3 ownMatrix, attachedMatrix;
  Vec3 attachedOffset;
  bool shadow;                // the shadow corners are cast before the centre offset
};
VertexSlices FrameVertexSlices = {};

// A thread pinned to all the processors of another (or to the same, after it) runs only
// when that one has ended: it gets an empty slice, so that its processors' threads end
// together.
void ShareSlices(VertexSlices& s, const uint64_t* masks) {
  s.shares = 0;
  for (int t = 0; t < s.count; ++t) {
    bool waits = false;
    for (int u = 0; u < s.count && !waits; ++u) {
      waits = u != t && masks[u] != 0 && (masks[u] & ~masks[t]) == 0 && (masks[u] != masks[t] || u < t);
    }
    s.shareBefore[t] = s.shares;
    if (!waits) ++s.shares;
  }
  s.shareBefore[s.count] = s.shares;
}

// Thread index's slice of total items: first <= i < end.
void SliceOf(int index, uint32_t total, uint32_t* first, uint32_t* end) {
  const VertexSlices& s = FrameVertexSlices;
  *first = static_cast<uint32_t>(uint64_t{total} * s.shareBefore[index] / s.shares);
  *end = static_cast<uint32_t>(uint64_t{total} * s.shareBefore[index + 1] / s.shares);
}

// Slice `index` of the vertices gets what the serial path gives each vertex: its screen
// position, rotated normal (and shadow corner), then its corner values.
void TransformVertexSlice(int index) {
  const VertexSlices& s = FrameVertexSlices;
  uint32_t first = 0, end = 0;
  SliceOf(index, VertexCount, &first, &end);
  const uint32_t ownEnd = std::clamp(s.own, first, end);
  TransformPoints(s.ownMatrix, Vertices + first, ScreenVertices + first, ownEnd - first);
  TransformPoints(s.attachedMatrix, Vertices + ownEnd, ScreenVertices + ownEnd, end - ownEnd);
  TransformPoints(RotationMatrix, VertexNormals + first, RotatedNormals + first, end - first);
  if (s.shadow) DeriveShadowCornerRange(first, end);
  AddOffset(ScreenVertices + first, ownEnd - first, static_cast<float>(ScreenCentre[0]),
            static_cast<float>(ScreenCentre[1]), static_cast<float>(ScreenCentre[2]));
  const Vec3& offset = s.attachedOffset;
  AddOffset(ScreenVertices + ownEnd, end - ownEnd, offset.x, offset.y, offset.z);
  DeriveVertexValues(first, end);
}

void BoundFaceSlice(int index) {
  uint32_t first = 0, end = 0;
  SliceOf(index, FaceCount, &first, &end);
  DeriveFaceBoundRange(first, end);
}

// The frame's vertex work split among the render threads, for a large Mesh drawn on them
// with no drag preview; false when it is done on this thread instead.
bool TransformVerticesOnThreads(uint32_t own, uint32_t attached) {
  const int model = DrawModel();
  if (VertexCount < kVerticesWorthThreads || !DrawnOnRenderThreads(model) || DragPreviewShown()) {
    return false;
  }
  VertexSlices& s = FrameVertexSlices;
  s.count = BandThreadCount(model);
  s.own = own;
  s.ownMatrix = ScreenMatrix;
  if (attached != 0) ScaleMatrix(ScreenMatrix, AttachedScaleFactor());
  s.attachedMatrix = ScreenMatrix;
  s.attachedOffset = attached != 0 ? AttachedOffset() : Vec3{0, 0, 0};
  s.shadow = model == kDrawModelShadow;
  ShareSlices(s, BandThreadMasks());
  PlatformRunThreads(s.count, TransformVertexSlice, BandThreadMasks());
  if (model >= kFirstQuadrantModel || model == kDrawModelShadow) {
    if (FaceCount >= kFacesWorthThreads) {
      PlatformRunThreads(s.count, BoundFaceSlice, BandThreadMasks());
    } else {
      DeriveFaceBoundRange(0, FaceCount);
    }
  }
  FrameVertexValuesDerived = true;
  return true;
}

}  // namespace

void BuildRotationMatrix() {
  float sinX, cosX, sinY, cosY, sinZ, cosZ;
  AngleSinCos(RotationAngles.AngleZ, sinZ, cosZ);
  AngleSinCos(RotationAngles.AngleY, sinY, cosY);
  AngleSinCos(RotationAngles.AngleX, sinX, cosX);
  RotationMatrix = RotationFromSinCos(sinX, cosX, sinY, cosY, sinZ, cosZ);
}

// The buffers are cleared only where the last frame drew, when the rest is known to be
// clear; what this frame's drawers reach is gathered in ThreadSpanArea.
void RenderFrame() {
  const uint32_t depthClear = DepthClearValue(DrawModel());
  const bool blur = Option(kButtonMotionBlur) == kMotionBlurOn;
  const uint64_t background =
      DrawModel() == kDrawModelShadow ? FloorBackground() : kClearBackground;
  const PixelArea clearArea = BeginViewportFrame(depthClear, blur, background);
  const bool clearBands = ClearBuffers(clearArea, blur, depthClear);
  ThreadSpanArea = kNoPixels;
  BuildRotationMatrix();
  ScreenMatrix = RotationMatrix;
  ScaleMatrix(ScreenMatrix, Zoom);
  PlaceControlNet();
  // Every replacement of the Mesh but an append drops the attached part; should a
  // count ever exceed the Mesh, the attached object is the whole Mesh, never more.
  const uint32_t attached = std::min<uint32_t>(AttachedVertexCount, VertexCount);
  const uint32_t own = VertexCount - attached;
  if (!TransformVerticesOnThreads(own, attached)) TransformVertices(own, attached);
  RasterizeFrame(clearBands, depthClear, clearArea);
  DrawViewportOverlays();
  EndViewportFrame(ThreadSpanArea);
}

float AttachedScaleFactor() { return static_cast<float>(AttachScale) / kAttachScaleUnit; }

Vec3 AttachedOffset() {
  return {static_cast<float>(ScreenCentre[0] + 2 * (AttachX - kAttachReference)),
          static_cast<float>(ScreenCentre[1] + 2 * (AttachY - kAttachReference)),
          static_cast<float>(ScreenCentre[2] + 2 * (AttachDepth - kAttachReference))};
}

void DrawNodes() {
  const int32_t width = ViewportWidth, height = ViewportHeight;
  PixelArea drawn = kNoPixels;
  for (uint32_t i = 0; i < VertexCount; ++i) {
    const int32_t x = RoundToInt(ScreenVertices[i].x);
    const int32_t y = RoundToInt(ScreenVertices[i].y);
    if (x >= 0 && x < width && y >= 0 && y < height) {
      FrameBuffer[y * width + x] = kNodeColour;
      drawn = Union(drawn, {x, y, x + 1, y + 1});
    }
  }
  ThreadSpanArea = Union(ThreadSpanArea, drawn);
}

// In place over groups of four pixels, all bytes alike: the group above and the one
// before already hold this pass's result, the one below and the one after the last
// frame's. The last two rows, which the pass neither reads nor clears, are cleared
// too so that nothing stays smeared there.
void BlurFrame() {
  ForgetViewportInk();
  const uint32_t width = ViewportWidth, height = ViewportHeight;
  if (height < 5) {
    FillWords(FrameBuffer, width * height, 0);
    return;
  }
  FillWords(FrameBuffer, width, 0);
  const __m128i one = _mm_set1_epi8(1);
  __m128i* groups = reinterpret_cast<__m128i*>(FrameBuffer);
  const uint32_t groupsPerRow = width / 4;
  const uint32_t first = groupsPerRow, last = groupsPerRow * (height - 3);
  for (uint32_t g = first; g < last; ++g) {
    const __m128i vertical =
        _mm_avg_epu8(_mm_loadu_si128(groups + g + groupsPerRow), _mm_loadu_si128(groups + g - groupsPerRow));
    const __m128i horizontal = _mm_avg_epu8(_mm_loadu_si128(groups + g - 1), _mm_loadu_si128(groups + g + 1));
    _mm_storeu_si128(groups + g, _mm_subs_epu8(_mm_avg_epu8(vertical, horizontal), one));
  }
  FillWords(FrameBuffer + width * (height - 3), width * 3, 0);
}
