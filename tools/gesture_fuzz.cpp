// The gesture fuzzer: runs random headless scripts of gestures against facetlume-headless
// (best the sanitizer build's) and shrinks every failing one into a script to keep as a
// regression fixture in tests/e2e/fixtures/gestures/.
//
//   gesture_fuzz [--first SEED] [--seeds N] [--gestures N] [--jobs N] [--timeout S]
//                [--keep DIR] [--verbose] HEADLESS
//   gesture_fuzz --replay SCRIPT... HEADLESS
//   gesture_fuzz --print SEED [--gestures N] HEADLESS
//
// Built with the tests: build/sanitize/tests/gesture_fuzz build/sanitize/facetlume-headless.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/gesture_runner.h"

namespace {

// Filled once by ReadOptions and const from then on. main picks the mode from it: print wins, then
// a non-empty replay list, otherwise a fuzz run over the seeds first to first + seeds - 1. The
// defaults make a bare HEADLESS argument a complete command.
struct Options {
  uint64_t first = 1;
  int seeds = 200;
  int gestures = 300;
  // hardware_concurrency may return 0 when the count is unknown, and 1 / 2 is 0 too, so the floor
  // of 1 keeps at least one job. With 8 hardware threads the default is 4.
  int jobs = std::max(1u, std::thread::hardware_concurrency() / 2);
  int timeout = 300;
  std::string keep = ".";
  bool verbose = false;  // a line for every script
  std::vector<std::string> replay;
  bool print = false;  // print the script of --first instead of running anything
  std::string headless;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: gesture_fuzz [--first SEED] [--seeds N] [--gestures N] [--jobs N]\n"
               "                    [--timeout S] [--keep DIR] [--verbose] HEADLESS\n"
               "       gesture_fuzz --replay SCRIPT... HEADLESS\n"
               "       gesture_fuzz --print SEED [--gestures N] HEADLESS\n");
  std::exit(2);
}

// Takes a whole decimal argument or ends the program through Usage: "12x" stops strtoll at the x,
// so *end is not the terminator, and "-3" fails the sign test. Callers therefore need no error
// path.
long long Number(const char* text) {
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (*end != '\0' || value < 0) Usage();
  return value;
}

Options ReadOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // The last argument is reserved for HEADLESS, so an option may not take it as its value. In
    // "gesture_fuzz --seeds 5", argc is 3 and i + 1 is 2, which is not below 2, so the call ends
    // in Usage.
    const bool hasValue = i + 1 < argc - 1;
    // Takes every argument up to the one before HEADLESS, even words that start with a dash, so
    // other options must come before --replay.
    if (word == "--replay") {
      while (i + 1 < argc - 1) options.replay.push_back(argv[++i]);
    } else if (word == "--first" && hasValue) {
      options.first = static_cast<uint64_t>(Number(argv[++i]));
    } else if (word == "--seeds" && hasValue) {
      options.seeds = static_cast<int>(Number(argv[++i]));
    } else if (word == "--gestures" && hasValue) {
      options.gestures = static_cast<int>(Number(argv[++i]));
    } else if (word == "--jobs" && hasValue) {
      // --jobs 0 is raised to 1 here, in line with the floor of the default.
      options.jobs = std::max(1, static_cast<int>(Number(argv[++i])));
    } else if (word == "--timeout" && hasValue) {
      options.timeout = static_cast<int>(Number(argv[++i]));
    } else if (word == "--print" && hasValue) {
      options.print = true;
      options.first = static_cast<uint64_t>(Number(argv[++i]));
    } else if (word == "--verbose") {
      options.verbose = true;
    } else if (word == "--keep" && hasValue) {
      options.keep = argv[++i];
    } else if (i == argc - 1 && word[0] != '-') {
      options.headless = word;
    } else {
      Usage();
    }
  }
  // Reached without a program when there are no arguments at all, or when the last one was
  // consumed as a flag such as --verbose.
  if (options.headless.empty()) Usage();
  return options;
}

// Creates the scratch directory that main removes after the run, so each call needs that cleanup.
GestureSetup SetupOf(const Options& options) {
  // Saves flush to the disk; in memory they cost nothing.
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  // The process id keeps fuzzers that run at the same time out of each other's files.
  const std::filesystem::path work = base / ("gesture-fuzz-" + std::to_string(getpid()));
  std::filesystem::create_directories(work);
  // The path is made absolute against the current directory, so it stays valid wherever it is used
  // from later.
  return {std::filesystem::absolute(options.headless).string(), FACETLUME_SOURCE_DIR,
          work.string(), options.timeout};
}

// Runs the scripts one after another, in the order given, and carries on after a failure so that
// each gets its line. The exit status is 1 if at least one failed.
int Replay(const Options& options, const GestureSetup& setup) {
  int failures = 0;
  for (const std::string& path : options.replay) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const GestureVerdict verdict = RunGestureScript(setup, ReadGestureScriptText(text.str()), "replay");
    std::printf("%s: %s, slowest pass %.1f ms of %llu\n", path.c_str(),
                verdict.Failed() ? verdict.detail.c_str() : "survived", verdict.slowestPassMs,
                static_cast<unsigned long long>(verdict.passes));
    failures += verdict.Failed() ? 1 : 0;
  }
  return failures == 0 ? 0 : 1;
}

// Shrinks a failing seed's script and writes it where --keep says.
void Keep(const Options& options, const GestureSetup& setup, uint64_t seed,
          const GestureVerdict& verdict) {
  // A verdict does not carry its script, so the script is generated again. This relies on the same
  // seed and gesture count giving the same script as in the run.
  const GestureScript script = GenerateGestureScript(seed, options.gestures);
  const GestureScript shrunk = ShrinkFailingScript(setup, script, verdict);
  const std::string path = options.keep + "/gesture-seed-" + std::to_string(seed) + ".script";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement. A
  // file already kept for the same seed is overwritten.
  std::ofstream(path) << GestureScriptText(
      shrunk, "gesture fuzz seed " + std::to_string(seed) + ", shrunk from " +
                  std::to_string(options.gestures) + " gestures: " + verdict.detail);
  std::printf("  kept %zu of %zu gestures in %s\n", shrunk.gestures.size(),
              script.gestures.size(), path.c_str());
}

int Fuzz(const Options& options, const GestureSetup& setup) {
  const auto started = std::chrono::steady_clock::now();
  // The verdicts are matched to seeds by position: entry i belongs to seed first + i. With first
  // 10, entry 3 is seed 13.
  const std::vector<GestureVerdict> verdicts =
      RunGestureSeeds(setup, options.first, options.seeds, options.gestures, options.jobs);
  // Measured before the loop below, so the time spent shrinking failures is not counted.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  uint64_t passes = 0;
  double slowest = 0, longestRun = 0;
  uint64_t slowestSeed = options.first;
  int failures = 0;
  for (size_t i = 0; i < verdicts.size(); ++i) {
    const GestureVerdict& verdict = verdicts[i];
    const uint64_t seed = options.first + i;
    passes += verdict.passes;
    longestRun = std::max(longestRun, verdict.seconds);
    // The strict comparison keeps the earliest seed when two share the slowest pass.
    if (verdict.slowestPassMs > slowest) {
      slowest = verdict.slowestPassMs;
      slowestSeed = seed;
    }
    if (options.verbose) {
      std::printf("seed %llu: %s, %llu passes in %.1f s, slowest %.1f ms\n",
                  static_cast<unsigned long long>(seed),
                  GenerateGestureScript(seed, options.gestures).arguments.c_str(),
                  static_cast<unsigned long long>(verdict.passes), verdict.seconds,
                  verdict.slowestPassMs);
    }
    // The totals above come first so that failing scripts count in them too.
    if (!verdict.Failed()) continue;
    ++failures;
    std::printf("seed %llu: %s\n", static_cast<unsigned long long>(seed), verdict.detail.c_str());
    Keep(options, setup, seed, verdict);
  }
  std::printf("%d scripts of %d gestures (seeds %llu to %llu), %d failed; %llu frame passes in "
              "%.1f s on %d jobs, longest script %.1f s; slowest pass %.1f ms (seed %llu)\n",
              options.seeds, options.gestures, static_cast<unsigned long long>(options.first),
              static_cast<unsigned long long>(options.first + options.seeds - 1), failures,
              static_cast<unsigned long long>(passes), seconds, options.jobs, longestRun, slowest,
              static_cast<unsigned long long>(slowestSeed));
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ReadOptions(argc, argv);
  // Printing returns before SetupOf, so it leaves no scratch directory behind. HEADLESS is still
  // required, because ReadOptions has already checked for it.
  if (options.print) {
    std::fputs(GestureScriptText(GenerateGestureScript(options.first, options.gestures),
                                 "gesture fuzz seed " + std::to_string(options.first))
                   .c_str(),
               stdout);
    return 0;
  }
  const GestureSetup setup = SetupOf(options);
  const int result = options.replay.empty() ? Fuzz(options, setup) : Replay(options, setup);
  // Must come after the run, including the shrinking inside Fuzz, which still uses this setup.
  // Shrunk scripts are written under --keep instead, by default the current directory.
  std::filesystem::remove_all(setup.workDir);
  return result;
}
