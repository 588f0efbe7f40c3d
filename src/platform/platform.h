// The platform contract: window, input, dialogs, files, memory, threads and clock.
// Two backends implement it: the SDL2 window (sdl_backend.cpp) and the scripted
// headless window (headless_backend.cpp). Nothing above this floor knows which runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Windows virtual-key codes, the codes the input layer works in.
constexpr uint16_t kKeyTab = 0x09;
constexpr uint16_t kKeyEscape = 0x1B;
constexpr uint16_t kKeySpace = 0x20;
constexpr uint16_t kKeySnapshot = 0x2C;  // Print Screen
constexpr uint16_t kKeyAdd = 0x6B;       // numeric-pad +
constexpr uint16_t kKeySubtract = 0x6D;  // numeric-pad -
constexpr uint16_t kKeyF1 = 0x70;        // F1..F12 are 0x70..0x7B

enum class EventKind : uint8_t {
  KeyDown,
  LeftDown,
  LeftUp,
  RightDown,
  RightUp,
  MouseMove,
  FileDrop,  // a file was dropped on the window
  Destroy,   // the window was closed
  Quit,      // posted by PlatformPostQuit; ends the frame loop
};

// Bits of PlatformEvent::modifiers: the modifier keys held down with a key.
constexpr uint8_t kModifierCtrl = 1;

struct PlatformEvent {
  EventKind kind;
  uint16_t key;               // virtual-key code of KeyDown
  int16_t x, y;               // client coordinates of the mouse events
  int exitCode;               // of Quit
  uint8_t modifiers = 0;      // of KeyDown: kModifier bits
  const char* path = nullptr;  // of FileDrop: the file, valid until the next event is fetched
};

// One entry of a file dialog's filter list, e.g. {"3ds objects (*.3ds)", "*.3ds"}.
struct FileFilter {
  const char* description;
  const char* pattern;
};

// Window.
// Primary screen size in pixels; called once at start-up.
void PlatformScreenSize(int* width, int* height);
// Opens the one window at (0, 0) with this client size and title; false on failure.
bool PlatformOpenWindow(int clientWidth, int clientHeight, const char* title);
// Copies a block of 0x00RRGGBB pixels, rows top first, 1:1 to client position (x, y).
void PlatformCopyPixels(const uint32_t* pixels, int width, int height, int x, int y);
// The block of the last PlatformCopyPixels, its pixels unchanged since: copies only
// what the window may have lost of it since, nothing while it still shows it.
void PlatformCopyUnchangedPixels(const uint32_t* pixels, int width, int height, int x, int y);
// The same for a block whose rows lie stride pixels apart (a part of a larger bitmap).
// Several threads may copy blocks of rows no two of them share at once, with
// PlatformCopyPixelRows, while nothing else draws into the window; the window learns of
// them only from a PlatformPixelsCopied for an area around them afterwards.
void PlatformCopyPixelRows(const uint32_t* pixels, int stride, int width, int height, int x,
                           int y);
void PlatformPixelsCopied(int x, int y, int width, int height);
void PlatformCopyPixelBlock(const uint32_t* pixels, int stride, int width, int height, int x,
                            int y);
// Fills a client rectangle with one colour (one pixel stretched over it).
void PlatformFillRect(uint32_t colour, int x, int y, int width, int height);
// Draws count characters at client (x, y) in the window's default text: the 8 x 16
// console font, black ink on an opaque white background.
void PlatformDrawText(int x, int y, const char* text, int count);
// Shows what was copied and drawn so far; called once per frame pass, never waits.
void PlatformShowFrame();
// Print Screen: writes the window image as presented so far to a new PNG file at path.
// False when a file of that name exists (*nameTaken true) or the file cannot be
// written; *reason is then the system's text for the error (valid until the next call).
bool PlatformSaveWindowImage(const char* path, bool* nameTaken, const char** reason);
// Closes the window; called once at the end.
void PlatformCloseWindow();

// Events.
// True when an event waits; it stays queued.
bool PlatformPeekEvent();
// Removes and returns the next event; waits for one if none is queued.
PlatformEvent PlatformGetEvent();
// Queues the quit event that ends the frame loop.
void PlatformPostQuit(int exitCode);

// Pauses the calling thread.
void PlatformSleep(unsigned milliseconds);

// Dialogs.
// File-open dialog for an existing file. path (pathSize bytes, kept by the caller
// between dialogs) receives the chosen path; false on cancel.
bool PlatformOpenFileDialog(const FileFilter* filters, int filterCount, char* path,
                            size_t pathSize);
// Modal message box with one OK button.
void PlatformMessageBox(const char* text);

// Files.
// Reads a whole file into a new PlatformAllocate block (*data, *size); false on any failure.
bool PlatformReadFile(const char* path, uint8_t** data, uint32_t* size);
// Saving an object: replaces the file at path whole. Writes the block to a new file
// beside it, flushes it to the disk and renames it over path. On any failure the new
// file is removed, an old file at path is left as it was and *reason is the system's
// text for the error (valid until the next call).
bool PlatformWriteFile(const char* path, const void* data, size_t size, const char** reason);

// Memory: zero-filled blocks aligned to 64 bytes; nullptr when none can be had.
void* PlatformAllocate(size_t bytes);
// Releases a PlatformAllocate block; nullptr is ignored.
void PlatformFree(void* block);

// Threads.
constexpr int kMaxRenderThreads = 64;  // the most threads PlatformRunThreads starts at once
using ThreadProc = void (*)(int index);
// Runs proc(0) .. proc(count - 1) on count threads at raised priority, thread t pinned
// to the processor set of affinityMasks[t] (bit p = processor p, 0 unpinned; no masks:
// each thread keeps the set it last had, a new one unpinned), and returns when all have
// ended. The threads are created by the first call that needs
// them and kept, idle, for the next calls; the calls come from one thread at a time and
// proc runs on one index's thread only for the call. A priority or set the system
// refuses is skipped; the work of a thread that cannot be created runs on the thread
// that would have started it. A count above kMaxRenderThreads starts kMaxRenderThreads.
void PlatformRunThreads(int count, ThreadProc proc, const uint64_t* affinityMasks);
// A count the threads of one run raise as they end their shares of a step and wait on
// until every share has ended, so that a run can do steps one after another without
// being started again: a waiter spins a little, then sleeps until the last share ends.
// A share is claimed only by a thread that is running, so a waiter never waits for a
// thread that has not started.
struct RunStepCount {
  std::atomic<uint32_t> ended{0};     // shares ended so far
  std::atomic<uint32_t> sleepers{0};  // waiters asleep or about to sleep
};
// Adds shares ended to the count and wakes its waiters.
void PlatformEndShares(RunStepCount& count, uint32_t shares);
// Returns once the count holds total.
void PlatformAwaitShares(RunStepCount& count, uint32_t total);
// The render thread count the command line asked for (--threads N, 1 to
// kMaxRenderThreads), or 0 when it named none; read at start-up.
int PlatformRenderThreads();

// A fast-changing number; its low 16 bits seed the random generator. It keeps one value
// while one event is handled, so that a recorded session can give the same value back.
uint64_t PlatformClock();
// Real elapsed time in nanoseconds since an arbitrary start, never going back, in both
// backends; the frame times of --stats are measured with it.
uint64_t PlatformElapsedNanoseconds();
// True when the command line asked for the frame times in the title strip (--stats).
bool PlatformFrameStatsShown();

// Start-up: reads the backend's own command-line options; on a bad command line it
// prints a usage line on stderr and returns false (the program then exits with 2).
bool PlatformInit(int argc, char** argv);
