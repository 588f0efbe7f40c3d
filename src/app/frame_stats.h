// --stats: how long the frames took, drawn in the free part of the title strip.
#pragma once

#include <cstdint>
#include <string>

constexpr int kFrameStatsFrames = 60;  // the mean is taken over this many last frames

struct FrameStatsState {
  uint64_t renderNs[kFrameStatsFrames];   // per frame: RenderFrame and the editing handles
  uint64_t presentNs[kFrameStatsFrames];  // per frame: presenting until the frame is shown
  int count;                              // frames recorded, at most kFrameStatsFrames
  int next;                               // the entry the next frame overwrites
};

// State owned by this unit.
extern FrameStatsState FrameStats;

// Keeps the times of one frame, in nanoseconds, in place of the oldest of the last 60.
void RecordFrameTimes(uint64_t renderNs, uint64_t presentNs);
// "render   8.25 ms  present   0.61 ms": the means of the recorded frames in
// milliseconds, rounded to two decimals; empty before the first frame is recorded.
std::string FrameStatsText();
// Draws FrameStatsText in the title strip, right of the draw model's name, as far as
// the strip reaches.
void ShowFrameStats();
