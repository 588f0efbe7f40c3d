// The PickBuffer's three layouts and the handles drawn into it: a 6 x 6 yellow square in
// the FrameBuffer whose 36 cells of the PickBuffer name what the handle stands for.
#pragma once

#include <cstdint>

// The entry of Viewport pixel (x, y) has index y * Viewport width + x in each layout.
// vertex: 2 bytes, a vertex or control-point index;
// face:   6 bytes, a face's three vertex indices;
// value:  4 bytes, a pick value (an edge: first + second * 65536; a texture-area corner:
//         kAreaCorner1Handle or kAreaCorner2Handle; a Bezier control point: its index).
// ClearPickBuffer sets every byte to 0xFF, the empty entry of all three layouts.
constexpr uint16_t kPickNoVertex = 0xFFFF;
constexpr uint32_t kPickNoValue = 0xFFFFFFFF;
constexpr uint32_t kAreaCorner2Handle = 0xFFFC;
constexpr uint32_t kAreaCorner1Handle = 0xFFFD;
constexpr uint32_t kHandleColour = 0x00FFFF00;  // yellow
constexpr int kHandleLimit = 4;  // handles keep this distance from the Viewport's border

struct PickFace {
  uint16_t a, b, c;
};

// Empties every entry of the PickBuffer.
void ClearPickBuffer();
// A vertex-layout handle with the value i for each of the count points i whose rounded
// position (ties to even) satisfies 4 <= x < width - 4 and 4 <= y < height - 4; points
// are records of three floats (x, y, z), of which x and y are read.
void DrawPointHandles(const float* points, uint32_t count);
// One value-layout handle at (x, y) rounded if 4 < x < width - 4 and 4 < y < height - 4.
void DrawPickHandle(float x, float y, uint32_t value);
// One face-layout handle at (x, y) rounded, with the same strict limits as DrawPickHandle.
void DrawFaceHandle(float x, float y, const PickFace& face);

// The entries at Viewport pixel (x, y); a pixel outside the Viewport reads as empty.
uint16_t PickVertexAt(int32_t x, int32_t y);
// The face at the pixel; false when its entry is empty (first 4 bytes 0xFFFFFFFF).
bool PickFaceAt(int32_t x, int32_t y, PickFace* face);
uint32_t PickValueAt(int32_t x, int32_t y);
