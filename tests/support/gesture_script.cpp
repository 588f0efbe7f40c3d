// The gesture fuzzer's script generator. It follows the panel as the program does (keys,
// presses and releases over buttons), so that it knows when a key opens a file dialog
// whose answer must come next.
#include "support/gesture_script.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>

#include "mesh/options.h"
#include "platform/platform.h"

const std::vector<std::string> kGestureObjectFiles = {
    "objects/assimp-test1.3ds",         "objects/assimp-fels.3ds",
    "objects/irrlicht-room.3ds",        "objects/celestia-mercury7.3ds",
    "objects/celestia-gemini-truncated.3ds", "objects/assimp-jeep1.3ds",
    "objects/celestia-apollo.3ds",      "objects/o3dv-cube_four_instances.3ds",
    "objects/o3dv-wrong.3ds",           "objects/playerom-player01.3DS",
    "objects/lamothe-cube01.asc",       "files/empty.3ds",
    "files/missing.3ds",                "files/folder",
    "files/nan.3ds",                    "files/huge.3ds",
    "files/flat.3ds",                   "files/degenerate.3ds",
    "files/tiny.3ds",                   "files/limit.3ds",
    "files/cut.3ds",                    "files/stripes.raw",
    "object.3ds",                       "object.asc",
};

const std::vector<std::string> kGestureTextureFiles = {
    "files/stripes.raw", "files/long.raw",   "files/short.raw",
    "files/empty.3ds",   "files/folder",     "files/missing.raw",
    "object.3ds",        "objects/celestia-apollo.3ds", "objects/lamothe-cube01.asc",
};

const std::vector<std::string> kGestureStartFiles = {
    "sample.asc",           "objects/assimp-fels.3ds",   "objects/irrlicht-room.3ds",
    "objects/assimp-test1.3ds", "objects/lamothe-car01.asc", "objects/playerom-player01.3DS",
    "files/nan.3ds",        "files/flat.3ds",            "files/degenerate.3ds",
    "files/tiny.3ds",       "files/huge.3ds",
};

namespace {

// SplitMix64: the same numbers on every machine and library, unlike the distributions
// of <random>.
struct Random {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n - 1.
  int Below(int n) { return static_cast<int>((Next() >> 11) % static_cast<uint64_t>(n)); }
  // lo .. hi, both included.
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  bool OneIn(int n) { return Below(n) == 0; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) { return items[Below(static_cast<int>(items.size()))]; }
};

struct ScreenSize {
  int width, height;
};

// The small screens three times as often: a sanitizer build draws them faster.
const std::vector<ScreenSize> kScreens = {{640, 480},  {640, 480}, {640, 480}, {800, 600},
                                          {800, 600},  {800, 600}, {1024, 768}, {1366, 768}};

// The window layout of a screen size, as the program derives it.
struct Layout {
  int width, height;                   // the screen, rounded down to even
  int viewportWidth, viewportHeight;   // at window (0, 30)
  int panelLeft;                       // the panel's window x; it starts at row 0
  int editorLeft, editorTop;           // the 400 x 400 editor area's window position
};

constexpr int kTitleStrip = 30, kPanelWidth = 400, kEditorSize = 400, kEditorAboveBottom = 500;
constexpr int kLongPipeHandles = 25;  // control points on a circle at the start-up zoom

Layout LayoutOf(ScreenSize screen) {
  Layout l{};
  l.width = screen.width & ~1;
  l.height = screen.height & ~1;
  l.viewportWidth = (l.width - kPanelWidth) / 4 * 4;
  l.viewportHeight = l.height - 100;
  l.panelLeft = l.width - kPanelWidth;
  l.editorLeft = l.width - kEditorSize;
  l.editorTop = l.height - kEditorAboveBottom;
  return l;
}

std::string KeyName(uint16_t code) {
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return std::string(1, char(code));
  if (code >= kKeyF1 && code < kKeyF1 + 12) return "F" + std::to_string(code - kKeyF1 + 1);
  if (code == kKeyTab) return "TAB";
  if (code == kKeySpace) return "SPACE";
  if (code == kKeyAdd) return "ADD";
  if (code == kKeySubtract) return "SUBTRACT";
  if (code == kKeyEscape) return "ESCAPE";
  char hex[8] = {};
  std::snprintf(hex, sizeof hex, "0x%02X", code);
  return hex;
}

constexpr uint16_t kKeyAppend = 'M', kKeyLoad = 'N', kKeyTexture = 'X';

bool OpensDialogOrQuits(uint16_t code) {
  return code == kKeyAppend || code == kKeyLoad || code == kKeyTexture || code == kKeyEscape;
}

// The panel as the program keeps it: every button's value and whether a press armed it.
// A key advances the first button bound to it; a release over an armed button advances
// that button; a press over a button arms it, and stays armed when released elsewhere.
class PanelModel {
 public:
  PanelModel() {
    for (int b = 0; b < kButtonCount; ++b) values_[b] = PanelButtons[b].Value;
  }
  void Key(uint16_t code) {
    for (int b = 0; b < kButtonCount; ++b) {
      if (PanelButtons[b].Key == code || (code != 0 && PanelButtons[b].Key2 == code)) {
        Advance(b);
        return;
      }
    }
  }
  void Press(int x, int y) {
    const int b = ButtonAt(x, y);
    if (b >= 0) armed_[b] = true;
  }
  void Release(int x, int y) {
    const int b = ButtonAt(x, y);
    if (b >= 0 && armed_[b]) {
      armed_[b] = false;
      Advance(b);
    }
  }
  uint8_t Value(int button) const { return values_[button]; }

 private:
  static int ButtonAt(int x, int y) {
    for (int b = 0; b < kButtonCount; ++b) {
      const PanelButton& button = PanelButtons[b];
      if (button.Left <= x && x <= button.Right && button.Top <= y && y <= button.Bottom) return b;
    }
    return -1;
  }
  void Advance(int b) { values_[b] = static_cast<uint8_t>((values_[b] + 1) % PanelButtons[b].ValueCount); }

  uint8_t values_[kButtonCount] = {};
  bool armed_[kButtonCount] = {};
};

constexpr uint8_t kLongPipeEdit = 1;  // "Long pipe" "edit": key M opens no dialog
constexpr int kPanelAreaBottom = 250;

class Generator {
 public:
  explicit Generator(uint64_t seed) : random_{seed}, layout_(LayoutOf(random_.Pick(kScreens))) {
    for (int b = 0; b < kButtonCount; ++b) {
      if (PanelButtons[b].Key != 0) panelKeys_.push_back(PanelButtons[b].Key);
      if (PanelButtons[b].Key2 != 0) panelKeys_.push_back(PanelButtons[b].Key2);
    }
  }

  std::string Arguments() {
    return "--screen " + std::to_string(layout_.width) + "x" + std::to_string(layout_.height) +
           " --clock " + std::to_string(random_.Below(1 << 30));
  }

  std::string Start() { return "open " + random_.Pick(kGestureStartFiles) + "\n"; }

  std::string Gesture() {
    int roll = random_.Below(1000);
    if ((roll -= 250) < 0) return Key(random_.Pick(panelKeys_));
    if ((roll -= 20) < 0) return Key(OtherKey());
    if ((roll -= 200) < 0) return ButtonClick();
    if ((roll -= 20) < 0) return PanelPressAndRelease();
    if ((roll -= 140) < 0) return ViewportDrag();
    if ((roll -= 50) < 0) return RightDrag();
    if ((roll -= 100) < 0) return EditorDrag();
    if ((roll -= 40) < 0) return StrayMouse();
    if ((roll -= 90) < 0) return Dialog();
    if ((roll -= 30) < 0) return Key(kKeySave);
    if ((roll -= 50) < 0) return "frames " + std::to_string(random_.Between(1, 4)) + "\n";
    return "clock " + std::to_string(random_.Below(1 << 30)) + "\n";
  }

  // The end: Escape, the quit line, or the end of the script, which closes the window.
  std::string End() {
    const int which = random_.Below(3);
    return which == 0 ? Key(kKeyEscape) : which == 1 ? "quit\n" : "";
  }

 private:
  struct Point {
    int x, y;
  };

  static constexpr uint16_t kKeySave = kKeyF1 + 7;  // F8: "save obj."
  static constexpr uint16_t kKeyZoomIn = kKeyF1 + 2, kKeyZoomOut = kKeyF1 + 3;
  static constexpr double kZoomInFactor = 1.2, kZoomOutFactor = 0.8;

  // A mouse line; presses and releases over the panel go to the model as they go to the
  // program.
  std::string Mouse(const char* kind, int x, int y) {
    const bool overPanel = x >= layout_.panelLeft && y <= kPanelAreaBottom;
    const std::string_view word = kind;
    if (overPanel && word == "ldown") panel_.Press(x - layout_.panelLeft, y);
    if (overPanel && word == "lup") Release(x - layout_.panelLeft, y);
    return std::string(kind) + " " + std::to_string(x) + " " + std::to_string(y) + "\n";
  }

  void Release(int x, int y) {
    const uint8_t zoomIn = panel_.Value(kButtonZoomIn), zoomOut = panel_.Value(kButtonZoomOut);
    panel_.Release(x, y);
    if (panel_.Value(kButtonZoomIn) != zoomIn) zoom_ *= kZoomInFactor;
    if (panel_.Value(kButtonZoomOut) != zoomOut) zoom_ *= kZoomOutFactor;
  }

  std::string Key(uint16_t code) {
    panel_.Key(code);
    if (code == kKeyZoomIn || code == kKeyAdd) zoom_ *= kZoomInFactor;
    if (code == kKeyZoomOut || code == kKeySubtract) zoom_ *= kZoomOutFactor;
    return "key " + KeyName(code) + "\n";
  }

  uint16_t OtherKey() {
    for (;;) {
      const auto code = static_cast<uint16_t>(random_.Between(1, 0xFF));
      if (!OpensDialogOrQuits(code)) return code;
    }
  }

  std::string ButtonClick() {
    const PanelButton& b = PanelButtons[random_.Below(kButtonCount)];
    const int x = layout_.panelLeft + random_.Between(b.Left, b.Right);
    const int y = random_.Between(b.Top, b.Bottom);
    const std::string press = Mouse("ldown", x, y);
    return press + Mouse("lup", x, y);
  }

  // A press on the panel released somewhere else: on another button, off the panel.
  std::string PanelPressAndRelease() {
    const int x = layout_.panelLeft + random_.Below(kPanelWidth);
    const int y = random_.Below(kPanelAreaBottom);
    const std::string press = Mouse("ldown", x, y);
    return press + Path(x, y, AnyPoint());
  }

  Point AnyPoint() {
    return {random_.Between(-20, layout_.width + 20),
            random_.Between(-20, layout_.height + kTitleStrip + 20)};
  }

  Point ViewportPoint() {
    return {random_.Below(layout_.viewportWidth),
            kTitleStrip + random_.Below(layout_.viewportHeight)};
  }

  // One of the long pipe's control points where the start-up circle puts them, followed
  // through the zoom; a turned view moves them elsewhere.
  Point LongPipeHandle() {
    const double angle = random_.Below(kLongPipeHandles) * std::numbers::pi / 12.0;
    const double radius = zoom_ * (layout_.viewportHeight / 2);
    return {layout_.viewportWidth / 2 + static_cast<int>(radius * std::cos(angle)) +
                random_.Between(-2, 2),
            kTitleStrip + layout_.viewportHeight / 2 +
                static_cast<int>(radius * std::sin(angle)) + random_.Between(-2, 2)};
  }

  Point EditorPoint() {
    return {layout_.editorLeft + random_.Below(kEditorSize),
            layout_.editorTop + random_.Below(kEditorSize)};
  }

  // Mouse moves from (x, y) towards the end in a few steps, then the release there.
  std::string Path(int x, int y, Point end, const char* release = "lup") {
    std::string lines;
    const int steps = random_.Between(1, 8);
    for (int s = 1; s <= steps; ++s) {
      const int mx = x + (end.x - x) * s / steps + random_.Between(-3, 3);
      const int my = y + (end.y - y) * s / steps + random_.Between(-3, 3);
      lines += Mouse("move", mx, my);
    }
    return lines + Mouse(release, end.x, end.y);
  }

  std::string ViewportDrag() {
    const Point start = random_.OneIn(3) ? LongPipeHandle() : ViewportPoint();
    const Point end = random_.OneIn(8) ? AnyPoint() : ViewportPoint();
    const std::string press = Mouse("ldown", start.x, start.y);
    return press + Path(start.x, start.y, end);
  }

  std::string RightDrag() {
    const Point start = ViewportPoint();
    const std::string press = Mouse("rdown", start.x, start.y);
    return press + Path(start.x, start.y, AnyPoint(), "rup");
  }

  std::string EditorDrag() {
    const Point start = EditorPoint();
    const Point end = random_.OneIn(6) ? AnyPoint() : EditorPoint();
    const std::string press = Mouse("ldown", start.x, start.y);
    return press + Path(start.x, start.y, end);
  }

  // A single mouse message anywhere, now and then far outside the window.
  std::string StrayMouse() {
    constexpr const char* kKinds[] = {"ldown", "lup", "rdown", "rup", "move"};
    const char* kind = kKinds[random_.Below(5)];
    if (random_.OneIn(10)) {
      const int x = random_.Between(-32768, 32767);
      return Mouse(kind, x, random_.Between(-32768, 32767));
    }
    const Point p = AnyPoint();
    return Mouse(kind, p.x, p.y);
  }

  // Key N, M or X and the dialog's answer; key M opens none while the pipe is edited.
  std::string Dialog() {
    const int which = random_.Below(3);
    const uint16_t key = which == 0 ? kKeyLoad : which == 1 ? kKeyAppend : kKeyTexture;
    const std::string press = Key(key);
    if (key == kKeyAppend && panel_.Value(kButtonLongPipe) == kLongPipeEdit) return press;
    const auto& files = key == kKeyTexture ? kGestureTextureFiles : kGestureObjectFiles;
    return press + (random_.OneIn(5) ? "cancel" : "open " + random_.Pick(files)) + "\n";
  }

  Random random_;
  Layout layout_;
  PanelModel panel_;
  std::vector<uint16_t> panelKeys_;
  double zoom_ = 1.0;  // the zoom the keys and buttons have set, as a factor of the start
};

}  // namespace

GestureScript GenerateGestureScript(uint64_t seed, int gestureCount) {
  Generator generator(seed);
  GestureScript script;
  script.arguments = generator.Arguments();
  script.gestures.push_back(generator.Start());
  for (int i = 0; i < gestureCount; ++i) script.gestures.push_back(generator.Gesture());
  const std::string end = generator.End();
  if (!end.empty()) script.gestures.push_back(end);
  return script;
}

std::string GestureScriptText(const GestureScript& script, const std::string& origin) {
  std::string text = "# " + origin + "\n# arguments: " + script.arguments + "\n";
  for (const std::string& gesture : script.gestures) text += gesture;
  return text;
}

GestureScript ReadGestureScriptText(const std::string& text) {
  constexpr std::string_view kArguments = "# arguments: ";
  GestureScript script;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(kArguments, 0) == 0) {
      script.arguments = line.substr(kArguments.size());
    } else if (!line.empty() && line[0] != '#') {
      script.gestures.push_back(line + "\n");
    }
  }
  return script;
}
