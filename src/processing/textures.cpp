// Generated textures and RAW texture files.
#include "processing/textures.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/platform.h"
#include "processing/maps.h"
#include "raster/fill.h"

// Fills the TextureMap with generated patterns or a RAW file and shifts its picture during a drag.
// The functions that write the map also raise TextureMapVersion, while a failed load leaves both
// as they were. The raw bytes of the last loaded file stay in TextureFileBuffer, apart from the
// map, so patterns and scrolling do not alter them.
uint8_t* TextureFileBuffer = nullptr;
uint32_t TextureFileSize = 0;
char TexturePath[kTexturePathSize] = {};

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0x00FF0000;
constexpr int kStripeWidth = 16;
constexpr uint32_t kGreyMask = 0xFF;
constexpr uint32_t kGreyToChannels = 0x010101;  // one byte copied into bytes 0, 1 and 2
constexpr int kRawPixelBytes = 3;  // blue, green, red
constexpr int kChannelBits = 8;

constexpr const char* kRawFailureMessage = "Not an RAW 512X512 file or read error.";

// The first entry is preselected.
const FileFilter kRawFilters[] = {
    {"raw file 512X512 (*.raw)", "*.raw"},
    {"All files (*.*)", "*.*"},
};

// Moves count texels from source to destination as if through a copy of the source, so
// an overlapping shift never reads a texel it has already overwritten.
void MoveTexels(uint32_t* destination, const uint32_t* source, int count) {
  std::memmove(destination, source, static_cast<size_t>(count) * sizeof(uint32_t));
}

// Clearing the pointer keeps a later call from freeing the same block twice.
void ReleaseTextureFile() {
  PlatformFree(TextureFileBuffer);
  TextureFileBuffer = nullptr;
  TextureFileSize = 0;
}

}  // namespace

void FillTextureStripes() {
  ++TextureMapVersion;
  for (int column = 0; column < kMapSize; ++column) {
    // Columns 0 to 15 give 0, hence white; column 20 gives 20 / 16 = 1, odd, hence red.
    TextureMap[column] = (column / kStripeWidth) % 2 == 0 ? kWhite : kRed;
  }
  for (int row = 1; row < kMapSize; ++row) {
    for (int column = 0; column < kMapSize; ++column) {
      TextureMap[row * kMapSize + column] = TextureMap[column];
    }
  }
}

void FillTextureXor() {
  ++TextureMapVersion;
  for (uint32_t row = 0; row < kMapSize; ++row) {
    for (uint32_t column = 0; column < kMapSize; ++column) {
      // The mask keeps the grey in one byte, so the multiplication cannot carry between channels:
      // row 0, column 300 gives 300 & 255 = 44, or 0x2C2C2C.
      TextureMap[row * kMapSize + column] = ((row ^ column) & kGreyMask) * kGreyToChannels;
    }
  }
}

void FillTextureWhite() {
  ++TextureMapVersion;
  FillWords(TextureMap, kMapTexels, kWhite);
}

void ScrollTexture(int16_t dx, int16_t dy) {
  ++TextureMapVersion;
  // Widened to int first, so that -32768 has a positive counterpart.
  const int rows = std::abs(int{dy});
  if (rows > 0 && rows < kMapSize) {
    uint32_t* const rowAtStep = TextureMap + rows * kMapSize;  // row |dy|
    const int texels = (kMapSize - rows) * kMapSize;
    if (dy > 0) {
      // With dy = 2, rows 0 to 509 take old rows 2 to 511, and rows 510 and 511 keep their texels.
      MoveTexels(TextureMap, rowAtStep, texels);
    } else {
      MoveTexels(rowAtStep, TextureMap, texels);
    }
  }
  const int columns = std::abs(int{dx});
  if (columns == 0 || columns >= kMapSize) return;
  // Shifted row by row, so texels do not spill into a neighbouring row.
  for (int row = 0; row < kMapSize; ++row) {
    uint32_t* const line = TextureMap + row * kMapSize;
    if (dx > 0) {
      MoveTexels(line, line + columns, kMapSize - columns);
    } else {
      MoveTexels(line + columns, line, kMapSize - columns);
    }
  }
}

void LoadRawTexture() {
  if (!PlatformOpenFileDialog(kRawFilters, static_cast<int>(std::size(kRawFilters)), TexturePath, sizeof TexturePath)) return;
  LoadRawTextureFile(TexturePath);
}

bool LoadRawTextureFile(const char* path) {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  const bool read = PlatformReadFile(path, &data, &size);
  if (!read || size < kRawTextureBytes) {
    // A failed read releases the buffer; a short file leaves the last one in place.
    if (read) {
      PlatformFree(data);
    } else {
      ReleaseTextureFile();
    }
    PlatformMessageBox(kRawFailureMessage);
    return false;
  }
  // The old buffer goes only once the new file has passed; data then belongs to TextureFileBuffer
  // and is not freed here.
  ReleaseTextureFile();
  TextureFileBuffer = data;
  TextureFileSize = size;
  ++TextureMapVersion;
  for (uint32_t i = 0; i < kMapTexels; ++i) {
    const uint8_t* pixel = data + kRawPixelBytes * i;
    // Bytes 0x10, 0x20, 0x30 become 0x00302010.
    TextureMap[i] = pixel[0] | uint32_t{pixel[1]} << kChannelBits | uint32_t{pixel[2]} << 2 * kChannelBits;
  }
  return true;
}
