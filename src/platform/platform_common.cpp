// The backend-independent platform services: memory, files, render threads and the
// elapsed-time clock.
#include "platform/platform.h"

#include <emmintrin.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/command_line.h"
#include "platform/thread_placement.h"

namespace {

constexpr size_t kBlockAlignment = 64;

int renderThreads = 0;  // --threads N; 0: none given

// The render threads are created by the first run that needs them and then kept: each
// waits for its next run and starts it when woken, so that a frame's threads cost a
// wake-up rather than a creation. The calling thread wakes the first four threads of a
// run, and thread t wakes threads t + 4, t + 8, ... itself before its own work, so that
// many are under way in a few wake-up times rather than one after another.
constexpr int kThreadsStartedByTheCaller = 4;
// Rounds of the processor's pause the caller spins on the run before it sleeps: a frame's
// bands often end within tens of microseconds of each other. Beyond them, when the
// process has a processor to spare, it spins on while the run has taken less than a
// quarter more than the last one (and never more than kMostCallerSpinNs): a frame's run
// takes about as long as the one before, and a caller asleep at the end of a run is
// woken only tens of microseconds after it.
constexpr int kCallerSpinRounds = 20000;
constexpr int kCallerClockRounds = 64;  // rounds between readings of the clock
constexpr uint64_t kCallerSpinMarginNs = 50'000;
constexpr uint64_t kMostCallerSpinNs = 20'000'000;
uint64_t lastRunNs = 0;  // how long the caller waited for the last run

// Sleeps while word holds value (or until a wake-up); the kernel compares and sleeps at
// once, so a wake-up after the change cannot be missed.
void FutexWait(std::atomic<uint32_t>& word, uint32_t value) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr,
          nullptr, 0);
}
void FutexWake(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr,
          0);
}

// One kept render thread. Its fields are written only by the thread that starts it (the
// caller for the first four, thread t mod 4 or the caller for the others), and read by it
// and by the thread itself after a start.
struct Worker {
  std::atomic<uint32_t> starts{0};  // bumped to start the thread's next run
  pthread_t thread{};
  bool created = false;
  uint64_t mask = 0;  // the affinity mask it runs with; 0: unpinned
};

// The run under way: written by the caller before it starts any thread.
struct ThreadRun {
  ThreadProc proc = nullptr;
  int count = 0;
  const uint64_t* affinityMasks = nullptr;
  std::atomic<uint32_t> remaining{0};  // indices whose work has not ended yet
};

ThreadRun currentRun;
Worker workers[kMaxRenderThreads];
cpu_set_t processSet;  // the processors the process may run on, for unpinning a thread

void* WorkerEntry(void* arg);

// Asks for a real-time round-robin priority, above every ordinary thread; ordinary
// users are refused, which is fine.
void RequestRaisedPriority(pthread_attr_t* attr) {
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_RR);
  if (pthread_attr_setschedpolicy(attr, SCHED_RR) == 0 &&
      pthread_attr_setschedparam(attr, &param) == 0) {
    pthread_attr_setinheritsched(attr, PTHREAD_EXPLICIT_SCHED);
  }
}

cpu_set_t ProcessorsOf(uint64_t mask) { return ProcessorsOfMask(mask, processSet); }

// The caller's processor set as last set by a run; none set yet: the process's.
bool callerPlaced = false;
cpu_set_t callerSet;
// The masks of the run that placed the caller last (count -1: none yet).
int placedCount = -1;
uint64_t placedMasks[kMaxRenderThreads];

// Moves the caller to the processors the run's threads leave free, when that changes
// its set; the system refusing it is fine. Runs with the masks of the last one leave it.
void PlaceCaller(const uint64_t* masks, int count) {
  const size_t bytes = static_cast<size_t>(count) * sizeof masks[0];
  if (count == placedCount && std::memcmp(masks, placedMasks, bytes) == 0) return;
  placedCount = count;
  std::memcpy(placedMasks, masks, bytes);
  const cpu_set_t wanted = CallerProcessorSet(masks, count, processSet);
  const cpu_set_t& now = callerPlaced ? callerSet : processSet;
  if (CPU_EQUAL(&wanted, &now)) return;
  if (sched_setaffinity(0, sizeof wanted, &wanted) != 0) return;
  callerSet = wanted;
  callerPlaced = true;
}

// Creates the thread of worker t; tries the full request first, then drops what the
// system refuses.
bool CreateWorker(int t, uint64_t mask) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    if (attempt == 0) RequestRaisedPriority(&attr);
    const cpu_set_t processors = ProcessorsOf(mask);
    // Set even when unpinned: a new thread would otherwise take its starter's set.
    if (attempt <= 1) pthread_attr_setaffinity_np(&attr, sizeof processors, &processors);
    const int result = pthread_create(&workers[t].thread, &attr, WorkerEntry,
                                      reinterpret_cast<void*>(static_cast<intptr_t>(t)));
    pthread_attr_destroy(&attr);
    if (result == 0) {
      workers[t].created = true;
      workers[t].mask = mask;
      return true;
    }
  }
  return false;
}

// Starts index t of the current run on its thread, creating the thread the first time
// and re-pinning it when the run asks for another processor set; false when the thread
// cannot be had, and then the starter does the work itself.
bool StartWorker(int t) {
  Worker& worker = workers[t];
  const uint64_t* masks = currentRun.affinityMasks;
  const uint64_t mask = masks != nullptr ? masks[t] : worker.created ? worker.mask : 0;
  if (!worker.created) {
    if (!CreateWorker(t, mask)) return false;
  } else if (worker.mask != mask) {
    const cpu_set_t processors = ProcessorsOf(mask);
    pthread_setaffinity_np(worker.thread, sizeof processors, &processors);
    worker.mask = mask;
  }
  worker.starts.fetch_add(1, std::memory_order_release);
  FutexWake(worker.starts);
  return true;
}

// Index t's work, and the end of it counted.
void RunIndex(int t) {
  currentRun.proc(t);
  if (currentRun.remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    FutexWake(currentRun.remaining);
  }
}

// Thread index's part of the run: one of the first four starts its own threads, runs
// its own work and then the work of any it could not start; the others only run theirs.
void RunThreadBranch(int index) {
  bool started[kMaxRenderThreads] = {};
  const int count = currentRun.count;
  if (index < kThreadsStartedByTheCaller) {
    for (int t = index + kThreadsStartedByTheCaller; t < count; t += kThreadsStartedByTheCaller) {
      started[t] = StartWorker(t);
    }
  }
  RunIndex(index);
  if (index < kThreadsStartedByTheCaller) {
    for (int t = index + kThreadsStartedByTheCaller; t < count; t += kThreadsStartedByTheCaller) {
      if (!started[t]) RunIndex(t);
    }
  }
}

void* WorkerEntry(void* arg) {
  const int index = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  std::atomic<uint32_t>& starts = workers[index].starts;
  uint32_t seen = 0;
  for (;;) {
    // No spinning here: at raised priority a spin would keep an ordinary thread off the
    // processor, the caller among them.
    uint32_t now = starts.load(std::memory_order_acquire);
    while (now == seen) {
      FutexWait(starts, seen);
      now = starts.load(std::memory_order_acquire);
    }
    seen = now;
    RunThreadBranch(index);
  }
  return nullptr;
}

// Rounds of the processor's pause a thread waiting for the shares of a step spins before
// it sleeps: the shares are short and taken by running threads.
constexpr int kStepSpinRounds = 4000;

void FutexWakeAll(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr,
          nullptr, 0);
}

// The new file of PlatformWriteFile is path plus this, the X's made unique by mkstemp.
constexpr const char* kTemporarySuffix = ".XXXXXX";

// Writes the whole block across short and interrupted writes; false with errno set.
bool WriteAll(int file, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = write(file, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// The permissions open(path, O_CREAT, 0666) would give a new file under the umask. The
// umask can only be read by setting it; files are written on the main thread only.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

cpu_set_t ProcessorsOfMask(uint64_t mask, const cpu_set_t& allowed) {
  cpu_set_t wanted;
  CPU_ZERO(&wanted);
  bool any = false;
  for (int cpu = 0; cpu < 64; ++cpu) {
    if ((mask >> cpu & 1) != 0 && CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &wanted);
      any = true;
    }
  }
  return any ? wanted : allowed;
}

cpu_set_t CallerProcessorSet(const uint64_t* masks, int count, const cpu_set_t& allowed) {
  cpu_set_t free = allowed;
  for (int t = 0; t < count; ++t) {
    const cpu_set_t taken = ProcessorsOfMask(masks[t], allowed);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &taken)) CPU_CLR(cpu, &free);
    }
  }
  return CPU_COUNT(&free) > 0 ? free : allowed;
}

void* PlatformAllocate(size_t bytes) {
  const size_t rounded = (bytes + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
  void* block = std::aligned_alloc(kBlockAlignment, rounded == 0 ? kBlockAlignment : rounded);
  if (block != nullptr) std::memset(block, 0, rounded == 0 ? kBlockAlignment : rounded);
  return block;
}

void PlatformFree(void* block) { std::free(block); }

bool PlatformReadFile(const char* path, uint8_t** data, uint32_t* size) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long length = ok ? std::ftell(file) : -1;
  ok = ok && length >= 0 && static_cast<unsigned long>(length) <= 0xFFFFFFFFul &&
       std::fseek(file, 0, SEEK_SET) == 0;
  uint8_t* block = ok ? static_cast<uint8_t*>(PlatformAllocate(static_cast<size_t>(length))) : nullptr;
  ok = block != nullptr &&
       std::fread(block, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
  std::fclose(file);
  if (!ok) {
    PlatformFree(block);
    return false;
  }
  *data = block;
  *size = static_cast<uint32_t>(length);
  return true;
}

bool PlatformWriteFile(const char* path, const void* data, size_t size, const char** reason) {
  std::string temporary = std::string(path) + kTemporarySuffix;
  const int file = mkstemp(temporary.data());
  if (file < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private; the saved file gets the mode of any new file.
  fchmod(file, NewFileMode());
  bool written = WriteAll(file, static_cast<const uint8_t*>(data), size) && fsync(file) == 0;
  int error = errno;
  if (close(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && std::rename(temporary.c_str(), path) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    unlink(temporary.c_str());
    *reason = std::strerror(error);
  }
  return written;
}

bool ParseRenderThreads(const char* text) {
  const char* end = text + std::strlen(text);
  int count = 0;
  const auto [countEnd, error] = std::from_chars(text, end, count);
  if (error != std::errc() || countEnd != end || countEnd == text || count < 1 ||
      count > kMaxRenderThreads) {
    return false;
  }
  renderThreads = count;
  return true;
}

int PlatformRenderThreads() { return renderThreads; }

void PlatformRunThreads(int count, ThreadProc proc, const uint64_t* affinityMasks) {
  if (count > kMaxRenderThreads) count = kMaxRenderThreads;
  if (count <= 0) return;
  static const bool processSetRead = [] {
    CPU_ZERO(&processSet);
    if (sched_getaffinity(0, sizeof processSet, &processSet) != 0) {
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &processSet);
    }
    return true;
  }();
  (void)processSetRead;
  if (affinityMasks != nullptr) PlaceCaller(affinityMasks, count);
  currentRun.proc = proc;
  currentRun.count = count;
  currentRun.affinityMasks = affinityMasks;
  currentRun.remaining.store(static_cast<uint32_t>(count), std::memory_order_relaxed);
  const int first = count < kThreadsStartedByTheCaller ? count : kThreadsStartedByTheCaller;
  bool started[kThreadsStartedByTheCaller] = {};
  for (int t = 0; t < first; ++t) started[t] = StartWorker(t);
  // The work of a thread that could not be had is done here, while the others run.
  for (int t = 0; t < first; ++t) {
    if (!started[t]) RunThreadBranch(t);
  }
  const uint64_t waitStart = PlatformElapsedNanoseconds();
  // Only while the process has a processor beyond the run's threads: else the spin could
  // keep one of them (at ordinary priority, where a raised one is refused) waiting.
  const bool room = count < CPU_COUNT(&processSet);
  const uint64_t spinNs =
      room ? std::min(lastRunNs + lastRunNs / 4 + kCallerSpinMarginNs, kMostCallerSpinNs) : 0;
  const auto ended = [] { return currentRun.remaining.load(std::memory_order_acquire) == 0; };
  bool done = false;
  for (int round = 0; round < kCallerSpinRounds && !done; ++round) {
    done = ended();
    _mm_pause();
  }
  while (!done && PlatformElapsedNanoseconds() - waitStart < spinNs) {
    for (int round = 0; round < kCallerClockRounds && !done; ++round) {
      done = ended();
      _mm_pause();
    }
  }
  for (uint32_t left = currentRun.remaining.load(std::memory_order_acquire); left != 0;
       left = currentRun.remaining.load(std::memory_order_acquire)) {
    FutexWait(currentRun.remaining, left);
  }
  lastRunNs = PlatformElapsedNanoseconds() - waitStart;
}

// The waiter counts itself a sleeper before it looks at the count for the last time and
// the ender looks for sleepers after it adds to the count (both sequentially consistent),
// so either the waiter sees the shares or the ender sees the waiter; the kernel sleeps
// only while the count still holds the value the waiter saw.
void PlatformEndShares(RunStepCount& count, uint32_t shares) {
  count.ended.fetch_add(shares, std::memory_order_seq_cst);
  if (count.sleepers.load(std::memory_order_seq_cst) != 0) FutexWakeAll(count.ended);
}

void PlatformAwaitShares(RunStepCount& count, uint32_t total) {
  for (int round = 0; round < kStepSpinRounds; ++round) {
    if (count.ended.load(std::memory_order_acquire) >= total) return;
    _mm_pause();
  }
  count.sleepers.fetch_add(1, std::memory_order_seq_cst);
  for (uint32_t ended = count.ended.load(std::memory_order_seq_cst); ended < total;
       ended = count.ended.load(std::memory_order_seq_cst)) {
    FutexWait(count.ended, ended);
  }
  count.sleepers.fetch_sub(1, std::memory_order_relaxed);
}

uint64_t PlatformElapsedNanoseconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}
