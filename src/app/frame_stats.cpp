// The frame times of --stats.
#include "app/frame_stats.h"

#include <algorithm>
#include <cstdio>

#include "platform/platform.h"
#include "raster/screen.h"

FrameStatsState FrameStats = {};

namespace {

constexpr int kGlyphWidth = 8;
constexpr int kNameEnd = 10 + 36 * kGlyphWidth;  // the draw model's name: 36 glyphs from x = 10
// 10 + 36 * 8 = 298 ends the name; two glyphs of gap put the text at x = 314.
constexpr int kTextX = kNameEnd + 2 * kGlyphWidth;
constexpr int kTextY = 10;
constexpr double kNsPerMs = 1e6;
constexpr double kMaxShownMs = 9999.99;  // keeps the text at its width

// Needs count above 0, which FrameStatsText checks. Until the ring is full the entries in use are
// 0 to count - 1, afterwards all 60; their order does not matter to a sum.
double MeanMs(const uint64_t* times) {
  uint64_t sum = 0;
  for (int i = 0; i < FrameStats.count; ++i) sum += times[i];
  return std::min(static_cast<double>(sum) / FrameStats.count / kNsPerMs, kMaxShownMs);
}

}  // namespace

void RecordFrameTimes(uint64_t renderNs, uint64_t presentNs) {
  FrameStats.renderNs[FrameStats.next] = renderNs;
  FrameStats.presentNs[FrameStats.next] = presentNs;
  // After entry 59 this wraps to 0, where the oldest frame then lies.
  FrameStats.next = (FrameStats.next + 1) % kFrameStatsFrames;
  FrameStats.count = std::min(FrameStats.count + 1, kFrameStatsFrames);
}

std::string FrameStatsText() {
  if (FrameStats.count == 0) return std::string();
  char text[64];
  std::snprintf(text, sizeof text, "render %7.2f ms  present %7.2f ms",
                MeanMs(FrameStats.renderNs), MeanMs(FrameStats.presentNs));
  return text;
}

void ShowFrameStats() {
  const std::string text = FrameStatsText();
  // A Viewport 400 wide leaves (400 - 314) / 8 = 10 glyphs; one narrower than the text's start
  // leaves none, and nothing is drawn.
  const int room = (ViewportWidth - kTextX) / kGlyphWidth;
  const int count = std::min(static_cast<int>(text.size()), room);
  if (count > 0) PlatformDrawText(kTextX, kTextY, text.c_str(), count);
}
