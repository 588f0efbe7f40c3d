// The SDL2 window backend: one window shown from the shared backing store, SDL input
// turned into the program's events, file dialogs run as zenity or kdialog children.
//
//   facetlume [--screen WxH] [--threads N] [--stats] [--record FILE] [OBJECTFILE]
//
// --screen replaces the desktop size; --threads the render thread counts; --stats shows
// the frame times in the title strip; --record writes the session as a script of the
// headless program; OBJECTFILE answers the first file dialog.
#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_line.h"
#include "platform/platform.h"
#include "platform/recorder.h"
#include "platform/window_image.h"

extern char** environ;

namespace {

constexpr const char* kUsage =
    "usage: facetlume [--screen WxH] [--threads N] [--stats] [--record FILE] [OBJECTFILE]\n";
constexpr int kFallbackWidth = 1024, kFallbackHeight = 768;   // no desktop mode known
constexpr const char* kNoDialogMessage =
    "No file dialog program was found. Install the zenity or the kdialog package.";

struct SdlState {
  int screenWidth = 0, screenHeight = 0;  // from --screen; 0: the desktop's
  std::string objectArgument;             // path that answers the first file dialog
  bool objectArgumentPending = false;     // the first file dialog has not been opened yet
  bool frameStats = false;                // --stats
  const char* recordPath = nullptr;       // --record FILE; nullptr: no recording
  SDL_Window* window = nullptr;           // the one window, nullptr until opened
  std::deque<PlatformEvent> queue;        // converted events not yet taken by the program
  std::deque<std::string> dropPaths;      // the paths of the queued FileDrop events, in order
  std::string deliveredDropPath;          // the path of the FileDrop event delivered last
  uint64_t clock = 0;                     // PlatformClock: the time of the last delivery
};

SdlState Sdl;

// [SECTION] Command line

bool ParseCommandLine(int argc, char** argv) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument == "--screen") {
      if (i + 1 >= argc || !window_image::ParseScreenSize(argv[++i], &Sdl.screenWidth, &Sdl.screenHeight)) {
        return false;
      }
    } else if (!optionsEnded && argument == "--threads") {
      if (i + 1 >= argc || !ParseRenderThreads(argv[++i])) return false;
    } else if (!optionsEnded && argument == "--stats") {
      Sdl.frameStats = true;
    } else if (!optionsEnded && argument == "--record") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return false;
      Sdl.recordPath = argv[++i];
    } else if ((!optionsEnded && argument.size() > 1 && argument[0] == '-') ||
               Sdl.objectArgumentPending || argument.empty()) {
      return false;
    } else {
      Sdl.objectArgument = argument;
      Sdl.objectArgumentPending = true;
    }
  }
  return true;
}

// [SECTION] Window

// Sends the window the parts of the backing store written since the last time, or all
// of it (after an expose). A surface in the store's own format gets plain row copies.
void ShowBackingStore(bool everything) {
  std::vector<window_image::Rect> parts = window_image::TakeChangedRects();
  SDL_Surface* surface = Sdl.window != nullptr ? SDL_GetWindowSurface(Sdl.window) : nullptr;
  if (surface == nullptr) return;
  // The window manager may have given another size; the common part is shown.
  const int width = std::min(surface->w, window_image::Width());
  const int height = std::min(surface->h, window_image::Height());
  if (everything) parts.assign(1, {0, 0, width, height});
  if (parts.empty()) return;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  std::vector<SDL_Rect> shown;
  const int bytesPerPixel = surface->format->BytesPerPixel;
  for (const window_image::Rect& part : parts) {
    const int x0 = part.x0, y0 = part.y0;
    const int x1 = std::min(part.x1, width), y1 = std::min(part.y1, height);
    if (x0 >= x1 || y0 >= y1) continue;
    const uint32_t* source =
        window_image::Pixels() + static_cast<size_t>(y0) * window_image::Width() + x0;
    uint8_t* destination = static_cast<uint8_t*>(surface->pixels) +
                           static_cast<size_t>(y0) * surface->pitch +
                           static_cast<size_t>(x0) * bytesPerPixel;
    SDL_ConvertPixels(x1 - x0, y1 - y0, SDL_PIXELFORMAT_RGB888, source,
                      window_image::Width() * 4, surface->format->format, destination,
                      surface->pitch);
    shown.push_back({x0, y0, x1 - x0, y1 - y0});
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (!shown.empty()) {
    SDL_UpdateWindowSurfaceRects(Sdl.window, shown.data(), static_cast<int>(shown.size()));
  }
}

// [SECTION] Events

// The virtual-key code of a key, 0 for the keys the program does not use. Letters
// follow the keyboard layout; digits are also taken from the top-row positions, so
// layouts whose digits need a shift still give them.
uint16_t VirtualKey(const SDL_Keysym& key) {
  const SDL_Keycode sym = key.sym;
  if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<uint16_t>('A' + (sym - SDLK_a));
  if (sym >= SDLK_0 && sym <= SDLK_9) return static_cast<uint16_t>('0' + (sym - SDLK_0));
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return static_cast<uint16_t>(kKeyF1 + (sym - SDLK_F1));
  switch (sym) {
    case SDLK_PRINTSCREEN: return kKeySnapshot;
    case SDLK_TAB: return kKeyTab;
    case SDLK_SPACE: return kKeySpace;
    case SDLK_KP_PLUS: return kKeyAdd;
    case SDLK_KP_MINUS: return kKeySubtract;
    case SDLK_ESCAPE: return kKeyEscape;
    default: break;
  }
  if (key.scancode == SDL_SCANCODE_0) return '0';
  if (key.scancode >= SDL_SCANCODE_1 && key.scancode <= SDL_SCANCODE_9) {
    return static_cast<uint16_t>('1' + (key.scancode - SDL_SCANCODE_1));
  }
  return 0;
}

PlatformEvent MouseEvent(EventKind kind, int x, int y) {
  // Client coordinates travel as signed 16-bit values, as in a window message.
  return {kind, 0, static_cast<int16_t>(x), static_cast<int16_t>(y), 0};
}

// The program's event for an SDL event; false for the events the program ignores.
bool ConvertEvent(const SDL_Event& e, PlatformEvent* out) {
  switch (e.type) {
    case SDL_KEYDOWN: {
      // Held keys repeat, as key-down messages do.
      const uint16_t key = VirtualKey(e.key.keysym);
      *out = {EventKind::KeyDown, key, 0, 0, 0};
      if ((e.key.keysym.mod & KMOD_CTRL) != 0) out->modifiers = kModifierCtrl;
      return key != 0;
    }
    case SDL_DROPFILE:
      // The path travels beside the queue; the event takes it when it is delivered.
      Sdl.dropPaths.emplace_back(e.drop.file);
      SDL_free(e.drop.file);
      *out = {EventKind::FileDrop, 0, 0, 0, 0};
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      if (e.button.button == SDL_BUTTON_LEFT) {
        *out = MouseEvent(down ? EventKind::LeftDown : EventKind::LeftUp, e.button.x, e.button.y);
      } else if (e.button.button == SDL_BUTTON_RIGHT) {
        *out = MouseEvent(down ? EventKind::RightDown : EventKind::RightUp, e.button.x, e.button.y);
      } else {
        return false;
      }
      return true;
    }
    case SDL_MOUSEMOTION:
      *out = MouseEvent(EventKind::MouseMove, e.motion.x, e.motion.y);
      return true;
    case SDL_WINDOWEVENT:
      // Uncovered parts are shown again at once, also while a dialog runs.
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) ShowBackingStore(true);
      *out = {EventKind::Destroy, 0, 0, 0, 0};
      return e.window.event == SDL_WINDOWEVENT_CLOSE;
    default: return false;
  }
}

// Queues one event. A move that follows a move replaces it, as the window system
// keeps only the latest position of a mouse that moved between two fetches.
void Enqueue(const PlatformEvent& event) {
  if (event.kind == EventKind::MouseMove && !Sdl.queue.empty() &&
      Sdl.queue.back().kind == EventKind::MouseMove) {
    Sdl.queue.back() = event;
    return;
  }
  Sdl.queue.push_back(event);
}

// Moves everything SDL has received into the queue.
void PumpEvents() {
  SDL_Event e;
  PlatformEvent event{};
  while (SDL_PollEvent(&e) == 1) {
    if (ConvertEvent(e, &event)) Enqueue(event);
  }
}

// [SECTION] File dialog

// Filter patterns for the dialog programs: ';' separates patterns in the callers'
// lists and a space in the programs', and "*.*" means every file, also those
// without a dot.
std::string DialogPattern(const char* pattern) {
  std::string result = pattern;
  std::replace(result.begin(), result.end(), ';', ' ');
  return result == "*.*" ? "*" : result;
}

// The dialog starts at the path kept from the last one, if any.
std::vector<std::string> ZenityArguments(const FileFilter* filters, int count,
                                         const std::string& path) {
  std::vector<std::string> args = {"zenity", "--file-selection"};
  if (!path.empty()) args.push_back("--filename=" + path);
  for (int i = 0; i < count; ++i) {
    args.push_back(std::string("--file-filter=") + filters[i].description + " | " +
                   DialogPattern(filters[i].pattern));
  }
  return args;
}

std::vector<std::string> KdialogArguments(const FileFilter* filters, int count,
                                          const std::string& path) {
  std::string filterList;
  for (int i = 0; i < count; ++i) {
    if (i > 0) filterList += '\n';
    filterList += DialogPattern(filters[i].pattern) + "|" + filters[i].description;
  }
  return {"kdialog", "--getopenfilename", path.empty() ? "." : path, filterList};
}

enum class DialogRun { kChosen, kCancelled, kMissing };

// Starts the program of args[0] (looked up in PATH, no shell) with its stdout on a
// pipe; the pid, or -1 when it cannot be started.
pid_t SpawnWithPipe(const std::vector<std::string>& args, int* readEnd) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (result != 0) {
    close(fds[0]);
    return -1;
  }
  *readEnd = fds[0];
  return pid;
}

// Reads the child's whole stdout, keeping at most limit bytes. Window events keep
// being received meanwhile, so the window answers the window manager and repaints;
// the input stays queued for the frame loop.
std::string ReadChildOutput(int readEnd, size_t limit) {
  constexpr int kPumpIntervalMs = 50;
  std::string output;
  char buffer[4096];
  for (;;) {
    pollfd waiting = {readEnd, POLLIN, 0};
    const int ready = poll(&waiting, 1, kPumpIntervalMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) {
      PumpEvents();
      continue;
    }
    const ssize_t got = read(readEnd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (output.size() < limit) {
      output.append(buffer, std::min(static_cast<size_t>(got), limit - output.size()));
    }
  }
  close(readEnd);
  return output;
}

bool ChildSucceeded(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs one dialog program; a chosen path is its stdout less the final newline.
DialogRun RunDialogProgram(const std::vector<std::string>& args, size_t pathSize,
                           std::string* chosen) {
  int readEnd = -1;
  const pid_t pid = SpawnWithPipe(args, &readEnd);
  if (pid < 0) return DialogRun::kMissing;
  // One byte more than fits, so that a path too long is seen as such.
  std::string output = ReadChildOutput(readEnd, pathSize + 1);
  if (!ChildSucceeded(pid)) return DialogRun::kCancelled;
  if (!output.empty() && output.back() == '\n') output.pop_back();
  if (output.empty()) return DialogRun::kCancelled;
  *chosen = output;
  return DialogRun::kChosen;
}

// Keeps a path in the caller's buffer; a path that does not fit is refused.
bool StorePath(const std::string& chosen, char* path, size_t pathSize) {
  if (chosen.size() + 1 > pathSize || chosen.find('\0') != std::string::npos) return false;
  std::memcpy(path, chosen.c_str(), chosen.size() + 1);
  return true;
}

}  // namespace

bool PlatformInit(int argc, char** argv) {
  if (!ParseCommandLine(argc, argv)) {
    std::fputs(kUsage, stderr);
    return false;
  }
  if (Sdl.recordPath != nullptr && !recorder::Start(Sdl.recordPath)) {
    std::fprintf(stderr, "facetlume: cannot write the recording '%s': %s\n", Sdl.recordPath,
                 std::strerror(errno));
    return false;
  }
  Sdl.clock = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // SIGINT and SIGTERM end the process as usual instead of becoming window events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "facetlume: cannot open the display: %s\n", SDL_GetError());
    return false;
  }
  // Keys are read as keys; no input method needs to compose text.
  SDL_StopTextInput();
  // Files dropped on the window load as objects.
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  return true;
}

void PlatformScreenSize(int* width, int* height) {
  SDL_DisplayMode mode;
  if (Sdl.screenWidth != 0) {
    *width = Sdl.screenWidth;
    *height = Sdl.screenHeight;
  } else if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    *width = mode.w;
    *height = mode.h;
  } else {
    *width = kFallbackWidth;
    *height = kFallbackHeight;
  }
  recorder::ScreenSize(*width, *height);
}

bool PlatformOpenWindow(int clientWidth, int clientHeight, const char* title) {
  if (!window_image::Create(clientWidth, clientHeight)) return false;
  Sdl.window = SDL_CreateWindow(title, 0, 0, clientWidth, clientHeight, SDL_WINDOW_SHOWN);
  if (Sdl.window == nullptr) {
    window_image::Destroy();
    return false;
  }
  // The background until the first frame is shown.
  ShowBackingStore(true);
  return true;
}

void PlatformShowFrame() { ShowBackingStore(false); }

// The process ends right after, so the rest of SDL is left to the exit: its teardown
// would unload the X11 libraries and make what they hold look like leaks.
void PlatformCloseWindow() {
  if (Sdl.window != nullptr) SDL_DestroyWindow(Sdl.window);
  Sdl.window = nullptr;
  Sdl.queue.clear();
  Sdl.dropPaths.clear();
  window_image::Destroy();
  recorder::Stop();
}

bool PlatformPeekEvent() {
  PumpEvents();
  if (!Sdl.queue.empty()) return true;
  recorder::IdlePass();
  return false;
}

PlatformEvent PlatformGetEvent() {
  PumpEvents();
  while (Sdl.queue.empty()) {
    SDL_Event e;
    PlatformEvent event{};
    if (SDL_WaitEvent(&e) == 0) {
      // The event source is gone: treat it as the window being closed.
      Enqueue({EventKind::Destroy, 0, 0, 0, 0});
    } else if (ConvertEvent(e, &event)) {
      Enqueue(event);
    }
  }
  PlatformEvent event = Sdl.queue.front();
  Sdl.queue.pop_front();
  if (event.kind == EventKind::FileDrop) {
    Sdl.deliveredDropPath = Sdl.dropPaths.front();
    Sdl.dropPaths.pop_front();
    event.path = Sdl.deliveredDropPath.c_str();
  }
  Sdl.clock = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  recorder::Delivered(event);
  return event;
}

void PlatformPostQuit(int exitCode) {
  PumpEvents();
  Sdl.queue.push_back({EventKind::Quit, 0, 0, 0, exitCode});
}

void PlatformSleep(unsigned milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool PlatformOpenFileDialog(const FileFilter* filters, int filterCount, char* path,
                            size_t pathSize) {
  if (Sdl.objectArgumentPending) {
    Sdl.objectArgumentPending = false;
    if (StorePath(Sdl.objectArgument, path, pathSize)) {
      recorder::DialogAnswer(path);
      return true;
    }
    std::fprintf(stderr, "facetlume: the object file path is too long\n");
    recorder::DialogAnswer(nullptr);
    return false;
  }
  const std::string last(path, strnlen(path, pathSize));
  std::string chosen;
  DialogRun run = RunDialogProgram(ZenityArguments(filters, filterCount, last), pathSize, &chosen);
  if (run == DialogRun::kMissing) {
    run = RunDialogProgram(KdialogArguments(filters, filterCount, last), pathSize, &chosen);
  }
  if (run == DialogRun::kMissing) PlatformMessageBox(kNoDialogMessage);
  const bool chosenAndKept = run == DialogRun::kChosen && StorePath(chosen, path, pathSize);
  recorder::DialogAnswer(chosenAndKept ? path : nullptr);
  return chosenAndKept;
}

void PlatformMessageBox(const char* text) {
  // All of the program's messages report a failure; they carry no caption.
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "", text, Sdl.window) != 0) {
    std::fprintf(stderr, "facetlume: %s\n", text);
  }
}

// The time of the last delivery (of the start for start-up), so that every read while
// one event is handled sees one value, which a recording can give back.
uint64_t PlatformClock() {
  recorder::ClockRead(Sdl.clock);
  return Sdl.clock;
}

bool PlatformFrameStatsShown() { return Sdl.frameStats; }
