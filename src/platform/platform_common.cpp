// The backend-independent platform services: memory, files, render threads and the
// elapsed-time clock.
#include "platform/platform.h"

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/command_line.h"

namespace {

constexpr size_t kBlockAlignment = 64;

int renderThreads = 0;  // --threads N; 0: none given

// The calling thread starts the first four threads of a run, and thread t starts threads
// t + 4, t + 8, ... itself before its own work: starting a thread takes tens of
// microseconds, and many are started in a few such times rather than one after another.
constexpr int kThreadsStartedByTheCaller = 4;

struct ThreadRun;

// What thread index of a run is started with.
struct ThreadStart {
  ThreadRun* run;
  int index;
};

// One call of PlatformRunThreads: what its threads share. Entry t of the arrays is
// written by the thread that starts thread t, before it does, and then read only by
// those two.
struct ThreadRun {
  ThreadProc proc;
  int count;
  const uint64_t* affinityMasks;
  ThreadStart starts[kMaxRenderThreads];
  pthread_t threads[kMaxRenderThreads];
  bool started[kMaxRenderThreads];
};

bool StartThread(pthread_t* thread, ThreadStart* start, uint64_t mask);

// Starts thread t of the run (recorded in run.started[t]).
void StartRunThread(ThreadRun& run, int t) {
  run.starts[t] = {&run, t};
  run.started[t] = StartThread(&run.threads[t], &run.starts[t], run.affinityMasks[t]);
}

// Thread index's part of the run: one of the first four starts its own threads, runs
// proc(index), waits for them, and runs the work of any it could not start; the others
// only run proc(index).
void RunThreadBranch(ThreadRun& run, int index) {
  const int stride = kThreadsStartedByTheCaller;
  if (index >= stride) {
    run.proc(index);
    return;
  }
  for (int t = index + stride; t < run.count; t += stride) StartRunThread(run, t);
  run.proc(index);
  for (int t = index + stride; t < run.count; t += stride) {
    if (run.started[t]) pthread_join(run.threads[t], nullptr);
  }
  for (int t = index + stride; t < run.count; t += stride) {
    if (!run.started[t]) run.proc(t);
  }
}

void* ThreadEntry(void* arg) {
  const ThreadStart* start = static_cast<const ThreadStart*>(arg);
  RunThreadBranch(*start->run, start->index);
  return nullptr;
}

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

// Pins to the processors of the mask that this machine has; none of them: unpinned.
void RequestAffinity(pthread_attr_t* attr, uint64_t mask) {
  if (mask == 0) return;
  cpu_set_t available;
  CPU_ZERO(&available);
  if (sched_getaffinity(0, sizeof available, &available) != 0) return;
  cpu_set_t wanted;
  CPU_ZERO(&wanted);
  bool any = false;
  for (int cpu = 0; cpu < 64; ++cpu) {
    if ((mask >> cpu & 1) != 0 && CPU_ISSET(cpu, &available)) {
      CPU_SET(cpu, &wanted);
      any = true;
    }
  }
  if (any) pthread_attr_setaffinity_np(attr, sizeof wanted, &wanted);
}

// Creates one thread; tries the full request first, then drops what the system refuses.
bool StartThread(pthread_t* thread, ThreadStart* start, uint64_t mask) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    if (attempt == 0) RequestRaisedPriority(&attr);
    if (attempt <= 1) RequestAffinity(&attr, mask);
    const int result = pthread_create(thread, &attr, ThreadEntry, start);
    pthread_attr_destroy(&attr);
    if (result == 0) return true;
  }
  return false;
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
  ThreadRun run{proc, count, affinityMasks, {}, {}, {}};
  const int first = count < kThreadsStartedByTheCaller ? count : kThreadsStartedByTheCaller;
  for (int t = 0; t < first; ++t) StartRunThread(run, t);
  for (int t = 0; t < first; ++t) {
    if (run.started[t]) pthread_join(run.threads[t], nullptr);
  }
  // The work of a thread that could not be started is done here, after the others ended.
  for (int t = 0; t < first; ++t) {
    if (!run.started[t]) RunThreadBranch(run, t);
  }
}

uint64_t PlatformElapsedNanoseconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}
