// libFuzzer target of LoadRawTexture (key X). The first byte of an input says what the
// dialog answers: bit 1 set is a cancel; else the file is the rest of the input, or, when
// the low four bits are 0001 so that short inputs reach the sizes around 512 x 512 x 3
// bytes (and only one in sixteen inputs pays for a file that large), a file of 786432
// plus the signed 16-bit number in bytes 1 and 2, filled with the rest of the input over
// and over. A file of at least 786432 bytes must fill the
// TextureMap with its first 786432 bytes and show nothing; anything else must show the
// message and leave the TextureMap as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/headless.h"
#include "processing/maps.h"
#include "processing/textures.h"

namespace {

constexpr uint8_t kCancelBit = 2;
constexpr uint8_t kModeMask = 0x0F, kSizedFileMode = 0x01;
constexpr size_t kSizedHeaderBytes = 3;
constexpr const char* kRawFailureMessage = "Not an RAW 512X512 file or read error.\n";

std::vector<uint32_t> mapBefore(kMapTexels);

std::vector<uint8_t> FileOf(const uint8_t* data, size_t size) {
  if ((data[0] & kModeMask) != kSizedFileMode) return {data + 1, data + size};
  if (size < kSizedHeaderBytes) return {};
  const auto offset = static_cast<int16_t>(data[1] | data[2] << 8);
  std::vector<uint8_t> file(static_cast<size_t>(int64_t{kRawTextureBytes} + offset));
  const size_t patternBytes = std::min(size - kSizedHeaderBytes, file.size());
  if (patternBytes == 0) return file;
  // The pattern, then the filled part doubled until the file is full.
  std::memcpy(file.data(), data + kSizedHeaderBytes, patternBytes);
  for (size_t filled = patternBytes; filled < file.size(); filled *= 2) {
    std::memcpy(file.data() + filled, file.data(), std::min(filled, file.size() - filled));
  }
  return file;
}

// Texel i of the file as the TextureMap holds it.
uint32_t FileTexel(const std::vector<uint8_t>& file, uint32_t i) {
  const uint8_t* pixel = file.data() + 3 * i;
  return pixel[0] | uint32_t{pixel[1]} << 8 | uint32_t{pixel[2]} << 16;
}

// The last texel and every 4099th from the first (a stride that is no multiple of the
// row, so the samples fall in many columns); the exact conversion has its own unit test.
bool MapHoldsFile(const std::vector<uint8_t>& file) {
  constexpr uint32_t kStride = 4099;
  bool same = TextureMap[kMapTexels - 1] == FileTexel(file, kMapTexels - 1);
  for (uint32_t i = 0; i < kMapTexels; i += kStride) same &= TextureMap[i] == FileTexel(file, i);
  return same;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartFuzzProgram();
  if (size == 0) return 0;
  std::memcpy(mapBefore.data(), TextureMap, sizeof TextureMap);
  const bool cancel = (data[0] & kCancelBit) != 0;
  const std::vector<uint8_t> file = FileOf(data, size);
  HeadlessUseScript(cancel ? std::string("cancel\n")
                           : "open " + MemoryFilePath(file.data(), file.size()) + "\n");
  LoadRawTexture();
  const bool unchanged = std::memcmp(mapBefore.data(), TextureMap, sizeof TextureMap) == 0;
  if (cancel) {
    FuzzCheck(unchanged && HeadlessMessages().empty(), "a cancel changes and shows nothing");
  } else if (file.size() >= kRawTextureBytes) {
    FuzzCheck(HeadlessMessages().empty(), "a file of 786432 bytes or more loads without a message");
    FuzzCheck(MapHoldsFile(file), "the TextureMap holds the first 786432 bytes");
    FuzzCheck(TextureFileSize == file.size(), "the TextureFileBuffer holds the whole file");
  } else {
    FuzzCheck(HeadlessMessages() == kRawFailureMessage, "a short file shows the message");
    FuzzCheck(unchanged, "a short file leaves the TextureMap as it was");
  }
  return 0;
}
