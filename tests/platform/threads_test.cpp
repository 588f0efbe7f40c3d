// Render threads: every index runs once per call, and all have ended when it returns.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <iterator>
#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "platform/thread_placement.h"

namespace {

std::atomic<int> Runs[kMaxRenderThreads];

// Some indices take a while, so that a call returning before its threads end is seen.
void CountRun(int index) {
  if (index % 7 == 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ++Runs[index];
}

TEST(RenderThreadsTest, EveryIndexRunsOnceBeforeTheCallReturns) {
  const uint64_t unpinned[kMaxRenderThreads] = {};
  for (int count : {1, 2, 4, 5, 9, 17, 63, kMaxRenderThreads, kMaxRenderThreads + 3}) {
    for (auto& runs : Runs) runs = 0;
    PlatformRunThreads(count, CountRun, unpinned);
    const int expected = count < kMaxRenderThreads ? count : kMaxRenderThreads;
    for (int t = 0; t < kMaxRenderThreads; ++t) {
      ASSERT_EQ(Runs[t].load(), t < expected ? 1 : 0) << count << " threads, index " << t;
    }
  }
}

// The threads are kept from call to call: hundreds of calls in a row, with counts that
// grow and shrink and the threads pinned and unpinned between them, still run every
// index exactly once per call and have all ended when it returns.
TEST(RenderThreadsTest, ManyCallsInARowEachRunEveryIndexOnce) {
  const uint64_t unpinned[kMaxRenderThreads] = {};
  uint64_t pinned[kMaxRenderThreads] = {};
  for (int t = 0; t < kMaxRenderThreads; ++t) pinned[t] = uint64_t{1} << (t % 4);
  const int counts[] = {2, 4, 1, 15, 2, kMaxRenderThreads, 3};
  for (auto& runs : Runs) runs = 0;
  int expected[kMaxRenderThreads] = {};
  for (int call = 0; call < 700; ++call) {
    const int count = counts[call % 7];
    PlatformRunThreads(count, [](int index) { ++Runs[index]; }, call % 3 == 0 ? unpinned : pinned);
    for (int t = 0; t < count; ++t) ++expected[t];
    for (int t = 0; t < kMaxRenderThreads; ++t) {
      ASSERT_EQ(Runs[t].load(), expected[t]) << "call " << call << ", index " << t;
    }
  }
}

// A step shared out among the threads of a run: shares claimed one at a time, one of
// them outlasting the waiters' spin, so that they sleep.
constexpr uint32_t kShares = 40;
constexpr uint32_t kSlowShare = 5;
std::atomic<uint32_t> NextShare{0};
RunStepCount SharesEnded;
uint32_t ShareResults[kShares];
std::atomic<int> ThreadsSeeingEveryShare{0};

void TakeShares(int) {
  uint32_t ended = 0;
  for (uint32_t s = NextShare++; s < kShares; s = NextShare++) {
    if (s == kSlowShare) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    ShareResults[s] = s + 1;
    ++ended;
  }
  if (ended != 0) PlatformEndShares(SharesEnded, ended);
  PlatformAwaitShares(SharesEnded, kShares);
  bool all = true;
  for (uint32_t s = 0; s < kShares; ++s) all = all && ShareResults[s] == s + 1;
  if (all) ++ThreadsSeeingEveryShare;
}

// Every thread that waits for a step sees every share of it, whichever thread took it:
// threads pinned as specified (two of them sharing processors), many threads on one
// processor, and unpinned threads.
TEST(RenderThreadsTest, ThreadsWaitingForAStepSeeEveryShareOfIt) {
  const uint64_t specified[4] = {1, 2, 3, 4};
  uint64_t oneProcessor[kMaxRenderThreads], unpinned[kMaxRenderThreads] = {};
  std::fill(std::begin(oneProcessor), std::end(oneProcessor), uint64_t{1});
  struct Case {
    int count;
    const uint64_t* masks;
  };
  for (const Case c : {Case{4, specified}, Case{9, oneProcessor}, Case{17, unpinned}}) {
    for (int call = 0; call < 5; ++call) {
      NextShare = 0;
      SharesEnded.ended = 0;
      std::fill(std::begin(ShareResults), std::end(ShareResults), 0u);
      ThreadsSeeingEveryShare = 0;
      PlatformRunThreads(c.count, TakeShares, c.masks);
      EXPECT_EQ(ThreadsSeeingEveryShare.load(), c.count) << c.count << " threads, call " << call;
      EXPECT_EQ(SharesEnded.sleepers.load(), 0u) << c.count << " threads, call " << call;
    }
  }
}

cpu_set_t Processors(std::initializer_list<int> cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus) CPU_SET(cpu, &set);
  return set;
}

// The caller keeps off every processor a run's thread is pinned to while the process has
// another; where it has none (a small machine, a thread unpinned, masks naming no
// processor of the process) it keeps the process's set.
TEST(RenderThreadsTest, CallerKeepsOffThePinnedThreadsProcessors) {
  const uint64_t quadrants[] = {1, 2, 3, 4};
  const uint64_t halves[] = {1, 2};
  const uint64_t oneUnpinned[] = {1, 0};
  const uint64_t elsewhere[] = {1 << 5, 1 << 6};
  const cpu_set_t fifteen = Processors({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
  const cpu_set_t threeUp = Processors({3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
  struct Case {
    const uint64_t* masks;
    int count;
    cpu_set_t process, expected;
  };
  const Case cases[] = {
      {quadrants, 4, fifteen, threeUp},
      {halves, 2, fifteen, Processors({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})},
      {halves, 2, Processors({0, 1}), Processors({0, 1})},
      {quadrants, 4, Processors({0, 1, 2}), Processors({0, 1, 2})},
      {halves, 2, Processors({0, 1, 2}), Processors({2})},
      {halves, 2, Processors({0, 1, 7}), Processors({7})},
      {quadrants, 4, Processors({1, 2, 7}), Processors({1, 2, 7})},
      {oneUnpinned, 2, fifteen, fifteen},
      {elsewhere, 2, Processors({0, 1, 2}), Processors({0, 1, 2})},
      {quadrants, 4, threeUp, threeUp},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const cpu_set_t caller = CallerProcessorSet(c.masks, c.count, c.process);
    EXPECT_TRUE(CPU_EQUAL(&caller, &c.expected)) << "case " << i;
  }
}

cpu_set_t ThreadSets[4];
void ReadThreadSet(int index) { sched_getaffinity(0, sizeof ThreadSets[index], &ThreadSets[index]); }

// A pinned run moves the caller off the pinned processors; an unpinned run gives it the
// process's set back, and its threads, the new ones among them, run on all of it rather
// than on a set taken from the caller.
TEST(RenderThreadsTest, RunsPlaceTheCallerAndUnpinnedThreadsSpanTheProcess) {
  const uint64_t pinned[4] = {1, 2, 3, 4};
  const uint64_t unpinned[4] = {};
  PlatformRunThreads(2, ReadThreadSet, pinned);
  cpu_set_t afterPinned;
  ASSERT_EQ(sched_getaffinity(0, sizeof afterPinned, &afterPinned), 0);
  PlatformRunThreads(4, ReadThreadSet, unpinned);
  cpu_set_t process;
  ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
  const cpu_set_t expected = CallerProcessorSet(pinned, 2, process);
  EXPECT_TRUE(CPU_EQUAL(&afterPinned, &expected));
  for (int t = 0; t < 4; ++t) EXPECT_TRUE(CPU_EQUAL(&ThreadSets[t], &process)) << "thread " << t;
}

}  // namespace
