// The gesture fuzzer's runner: the shared files, one run of a script with its verdict,
// runs of many seeds in parallel, and the shrinking of a failing script.
#include "support/gesture_runner.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <thread>

#include "mesh/object_fixtures.h"

// Runs a headless program on scripts of input lines and turns its exit status, output and running
// time into a verdict. RunGestureScript is the core: it makes sure the shared input files exist,
// builds a throwaway folder, starts the program there, waits with a limit and lets Judge read what
// came out. RunGestureSeeds calls it from several threads that draw seeds from one counter, and
// ShrinkFailingScript calls it on ever shorter scripts and compares signatures. The script must be
// written before the program starts, and its output is read only after it has ended.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRawBytes = 512 * 512 * 3;
constexpr int kLimitGridSide = 181;  // 181 x 181 = 32761 quads, 65522 faces, near the limits

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> RawTexture(size_t size) {
  std::vector<uint8_t> bytes(size);
  // Wraps modulo 256. Each 1536 bytes, one row of 512 three-byte pixels, shift the pattern by one:
  // byte 0 is 0, and byte 1536 is 10752 + 1, which wraps to 1, so rows differ.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 1536);
  return bytes;
}

Bytes OneObject(const std::vector<Vec3>& vertices, const std::vector<Face>& faces) {
  return fixtures::Main({fixtures::Editor({fixtures::MeshObject("fuzz", vertices, faces)})});
}

// A grid of side x side vertices, two faces per cell, topped up to 65534 of each with
// faces over its first row and vertices along a line.
Bytes LimitObject() {
  std::vector<Vec3> vertices;
  std::vector<Face> faces;
  for (int r = 0; r < kLimitGridSide; ++r) {
    for (int c = 0; c < kLimitGridSide; ++c) {
      vertices.push_back({float(c), float(r), float((r * c) % 7)});
    }
  }
  for (int r = 0; r + 1 < kLimitGridSide; ++r) {
    for (int c = 0; c + 1 < kLimitGridSide; ++c) {
      // Index of the cell's first corner. The last cell has v = 179 * 181 + 179 = 32578 and its
      // far corner is 32760, so the 16-bit indices do not wrap.
      const auto v = static_cast<uint16_t>(r * kLimitGridSide + c);
      faces.push_back({v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + kLimitGridSide)});
      faces.push_back({static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + kLimitGridSide + 1),
                       static_cast<uint16_t>(v + kLimitGridSide)});
    }
  }
  while (vertices.size() < 65534) vertices.push_back({float(vertices.size() % 97), -1.0f, 0.5f});
  // The grid gives 180 * 180 * 2 = 64800 faces, so this adds 734. Each joins an edge of the first
  // row to one of the added vertices, from 65533 down to 64800.
  for (uint16_t i = 0; faces.size() < 65534; ++i) {
    faces.push_back({static_cast<uint16_t>(i % 180), static_cast<uint16_t>(i % 180 + 1),
                     static_cast<uint16_t>(65533 - i % 1000)});
  }
  return OneObject(vertices, faces);
}

void MakeObjects(const fs::path& files) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<Vec3> cube = fixtures::CubeVertices();
  const std::vector<Face> cubeFaces = fixtures::CubeFaces();
  std::vector<Vec3> hostile = cube;
  hostile[3] = {nan, nan, nan};
  hostile[5] = {inf, -inf, 1};
  hostile[6].y = nan;
  WriteBytes(files / "nan.3ds", OneObject(hostile, cubeFaces));
  std::vector<Vec3> huge = cube;
  for (Vec3& v : huge) v = {v.x * 3.4e38f - 1.7e38f, v.y * -3.4e38f, v.z * 3.0e38f};
  WriteBytes(files / "huge.3ds", OneObject(huge, cubeFaces));
  WriteBytes(files / "flat.3ds", OneObject(std::vector<Vec3>(8, Vec3{2, 2, 2}), cubeFaces));
  WriteBytes(files / "degenerate.3ds",
             OneObject({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}},
                       {{0, 0, 0}, {1, 1, 2}, {0, 1, 2}, {3, 3, 0}, {2, 1, 0}}));
  WriteBytes(files / "tiny.3ds", OneObject({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
  WriteBytes(files / "limit.3ds", LimitObject());
  const Bytes whole = fixtures::TwoObjectImage();
  WriteBytes(files / "cut.3ds", Bytes(whole.begin(), whole.end() - 5));
}

// An empty or missing file gives an empty string, which Judge takes as silence on stderr.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The first line of a sanitizer report, or of whatever else stderr holds.
std::string ReportLine(const std::string& err) {
  // The marks are tried in order of weight, not of position: an ERROR line is reported even when a
  // WARNING stands before it.
  for (const char* mark : {"ERROR: ", "runtime error: ", "WARNING: "}) {
    const size_t at = err.find(mark);
    // Goes back to the start of the line that holds the mark. On the very first line rfind finds
    // nothing, and npos + 1 wraps to 0, the start of the text.
    if (at != std::string::npos) return FirstLine(err.substr(err.rfind('\n', at) + 1));
  }
  return FirstLine(err);
}

// Starts the program in dir with stdout and stderr to files there; -1 when it cannot.
pid_t StartHeadless(const GestureSetup& setup, const fs::path& dir, const std::string& arguments) {
  std::vector<std::string> words = {setup.headless, "--slowest-pass"};
  std::istringstream split(arguments);
  for (std::string word; split >> word;) words.push_back(word);
  words.push_back("run.script");
  std::vector<char*> argv;
  // Pointers are taken only once words is complete, since a growing vector could move its strings
  // and leave them dangling. The null pointer at the end is what marks the end of argv.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the order they are added, so the change of folder must come first for the
  // output files to land in dir. The script's name, and a relative path to the program, are looked
  // up from there too.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, setup.headless.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for the program; kills it at the time limit. False on a hang.
bool WaitWithLimit(pid_t pid, int timeoutSeconds, int* status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    // WNOHANG makes waitpid return 0 at once while the program runs, so the loop can watch the
    // clock between sleeps of 10 ms.
    const pid_t done = waitpid(pid, status, WNOHANG);
    if (done == pid) return true;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so this wait ends soon; it collects the dead process, which
      // would otherwise stay as a zombie.
      waitpid(pid, status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The order of the tests decides the outcome. A signal comes first because a crash often writes to
// stderr as well, and stderr comes before the exit code because a sanitizer's report says more
// than the code it ends with. Speed is judged last, for a run with no other failure: 1000 ms fails
// and 999 ms survives.
GestureVerdict Judge(int status, const std::string& out, const std::string& err) {
  GestureVerdict verdict;
  // Searches from the end, so the last such line counts if the output holds several.
  const size_t report = out.rfind("slowest frame pass: ");
  unsigned long long passes = 0;
  if (report != std::string::npos &&
      std::sscanf(out.c_str() + report, "slowest frame pass: %lf ms of %llu passes",
                  &verdict.slowestPassMs, &passes) == 2) {
    verdict.passes = passes;
  }
  if (WIFSIGNALED(status)) {
    verdict.outcome = GestureOutcome::kSignal;
    verdict.detail = "signal " + std::to_string(WTERMSIG(status)) + ": " + ReportLine(err);
  } else if (!err.empty()) {
    verdict.outcome = GestureOutcome::kSanitizer;
    verdict.detail = ReportLine(err);
  } else if (WEXITSTATUS(status) != 0) {
    verdict.outcome = GestureOutcome::kExitCode;
    verdict.detail = "exit code " + std::to_string(WEXITSTATUS(status));
  } else if (report == std::string::npos) {
    verdict.outcome = GestureOutcome::kExitCode;
    verdict.detail = "no report of the slowest pass";
  } else if (verdict.slowestPassMs >= kSlowestPassLimitMs) {
    verdict.outcome = GestureOutcome::kSlowPass;
    verdict.detail = "a frame pass of " + std::to_string(verdict.slowestPassMs) + " ms";
  }
  return verdict;
}

std::atomic<uint64_t> runCounter{0};  // numbers the run folders of this process
std::once_flag filesPrepared;         // the shared files are made once per process

}  // namespace

std::string GestureVerdict::Signature() const {
  std::string kind = std::to_string(static_cast<int>(outcome));
  // "ERROR: AddressSanitizer: heap-buffer-overflow on ..." and "file:line: runtime error:
  // ..." name their kind before the first address or after the mark.
  const size_t error = detail.find("ERROR: ");
  // A report "ERROR: AddressSanitizer: heap-buffer-overflow on address ..." gives "4ERROR:
  // AddressSanitizer: heap-buffer-overflow", where 4 is the outcome. Without " on " the length is
  // huge and substr stops at the end of the detail.
  if (error != std::string::npos) return kind + detail.substr(error, detail.find(" on ", error) - error);
  const size_t runtime = detail.find("runtime error: ");
  // Keeps the source position before the mark and drops the message, whose values may differ
  // between runs.
  if (runtime != std::string::npos) return kind + detail.substr(0, runtime);
  // Exit codes 1 and 2 are different failures. The remaining outcomes compare by number alone, so
  // two slow passes match although their times differ.
  return outcome == GestureOutcome::kExitCode ? kind + detail : kind;
}

void PrepareGestureFiles(const GestureSetup& setup) {
  // Workers that arrive while the files are being made wait here until they are complete. The flag
  // belongs to the process, not to the setup, so one process must keep to one workDir.
  std::call_once(filesPrepared, [&setup] {
    const fs::path files = fs::path(setup.workDir) / "files";
    fs::create_directories(files / "folder");
    WriteBytes(files / "stripes.raw", RawTexture(kRawBytes));
    WriteBytes(files / "long.raw", RawTexture(1000000));
    WriteBytes(files / "short.raw", RawTexture(kRawBytes - 1));
    WriteBytes(files / "empty.3ds", {});
    MakeObjects(files);
  });
}

GestureVerdict RunGestureScript(const GestureSetup& setup, const GestureScript& script,
                                const std::string& name) {
  PrepareGestureFiles(setup);
  // The counter keeps folders apart when a name repeats, as "shrink" does for each candidate. It
  // starts at 0 in each process, so a folder left by an earlier one may have the same name and is
  // cleared first.
  const fs::path dir = fs::path(setup.workDir) / (name + "-" + std::to_string(runCounter++));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path source = fs::absolute(setup.sourceDir);
  fs::create_directory_symlink(source / ".." / "shared" / "testdata" / "objects", dir / "objects");
  // The link's target is made absolute because a relative one would be resolved from the run
  // folder, not from the current folder.
  fs::create_directory_symlink(fs::absolute(fs::path(setup.workDir) / "files"), dir / "files");
  fs::create_symlink(source / "assets" / "sample.asc", dir / "sample.asc");
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before the program starts.
  std::ofstream(dir / "run.script") << GestureScriptText(script, name);
  const auto started = std::chrono::steady_clock::now();
  GestureVerdict verdict;
  const pid_t pid = StartHeadless(setup, dir, script.arguments);
  int status = 0;
  if (pid < 0) {
    verdict.outcome = GestureOutcome::kExitCode;
    verdict.detail = "cannot start " + setup.headless;
  } else if (!WaitWithLimit(pid, setup.timeoutSeconds, &status)) {
    verdict.outcome = GestureOutcome::kHang;
    verdict.detail = "still running after " + std::to_string(setup.timeoutSeconds) + " s";
  } else {
    verdict = Judge(status, ReadAll(dir / "stdout.txt"), ReadAll(dir / "stderr.txt"));
  }
  // Set after the branches, because the result of Judge replaces the whole verdict.
  verdict.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Removes the links themselves without following them, so the shared files stay for other runs.
  fs::remove_all(dir);
  return verdict;
}

namespace {

// Gives the calling worker, and so the programs it starts, a slice of the processors of
// its own. The program pins its render threads to processors 0 to 2 where it may run on
// them; without slices every program of every worker would draw on those three.
void TakeProcessorSlice(int worker, int workers) {
  cpu_set_t available;
  CPU_ZERO(&available);
  if (sched_getaffinity(0, sizeof available, &available) != 0) return;
  std::vector<int> processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &available)) processors.push_back(cpu);
  }
  // With 8 processors and 2 workers a slice is 4, and worker 1 gets the fifth to the eighth. With
  // 4 processors and 6 workers it is 1, and the modulo below wraps, so worker 5 shares the second
  // processor with worker 1.
  const size_t slice = std::max<size_t>(1, processors.size() / static_cast<size_t>(workers));
  cpu_set_t mine;
  CPU_ZERO(&mine);
  for (size_t k = 0; k < slice; ++k) {
    CPU_SET(processors[(static_cast<size_t>(worker) * slice + k) % processors.size()], &mine);
  }
  sched_setaffinity(0, sizeof mine, &mine);
}

}  // namespace

std::vector<GestureVerdict> RunGestureSeeds(const GestureSetup& setup, uint64_t first,
                                            int count, int gestureCount, int jobs) {
  PrepareGestureFiles(setup);
  // Sized before the threads start, so that each writes to elements of its own and needs no lock.
  std::vector<GestureVerdict> verdicts(static_cast<size_t>(count));
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int j = 0; j < jobs; ++j) {
    workers.emplace_back([&, j] {
      TakeProcessorSlice(j, jobs);
      // Each worker draws the next index when it is free, so one slow seed does not hold up the
      // others. It stops at the first index that reaches count.
      for (int i = next++; i < count; i = next++) {
        const uint64_t seed = first + static_cast<uint64_t>(i);
        verdicts[static_cast<size_t>(i)] = RunGestureScript(
            setup, GenerateGestureScript(seed, gestureCount), "seed-" + std::to_string(seed));
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  return verdicts;
}

GestureScript ShrinkGestureScript(const GestureScript& script,
                                  const std::function<bool(const GestureScript&)>& stillFails) {
  GestureScript best = script;
  size_t parts = 2;
  while (best.gestures.size() > 1) {
    const size_t removable = best.gestures.size() - 1;
    // Rounded up, so that the parts cover all removable gestures. Nine gestures have 8 removable:
    // 2 parts give chunks of 4, then 4 parts chunks of 2, then 8 parts chunks of 1.
    const size_t chunk = (removable + parts - 1) / parts;
    bool shrunk = false;
    for (size_t start = 1; start < best.gestures.size() && !shrunk; start += chunk) {
      GestureScript candidate = best;
      const size_t end = std::min(start + chunk, candidate.gestures.size());
      // A generated gesture may hold several lines, such as a key and the answer to its dialog,
      // and these leave the script together.
      candidate.gestures.erase(candidate.gestures.begin() + static_cast<ptrdiff_t>(start),
                               candidate.gestures.begin() + static_cast<ptrdiff_t>(end));
      if (stillFails(candidate)) {
        best = std::move(candidate);
        // After a success the next round starts over on the shorter script with one part fewer,
        // which keeps the chunks from shrinking too fast.
        parts = std::max<size_t>(parts - 1, 2);
        shrunk = true;
      }
    }
    if (shrunk) continue;
    // Every single gesture after the first was tried and none could go, so the script is as short
    // as removing one at a time can make it.
    if (chunk == 1) break;
    // Capped at one gesture per part, where chunk becomes 1; this is what makes the loop end.
    parts = std::min(parts * 2, removable);
  }
  return best;
}

GestureScript ShrinkFailingScript(const GestureSetup& setup, const GestureScript& script,
                                  const GestureVerdict& verdict) {
  const std::string signature = verdict.Signature();
  return ShrinkGestureScript(script, [&](const GestureScript& candidate) {
    // Each candidate is a full run of the program, and one that hangs takes the whole time limit.
    // A candidate that fails in another way is rejected, so the shrinking does not drift to a
    // different failure.
    return RunGestureScript(setup, candidate, "shrink").Signature() == signature;
  });
}
