// The program's options: the control panel's button table with its start values.
#include "mesh/options.h"

#include "platform/platform.h"

namespace {

// Each name is exactly four characters plus the terminator, which fills the [5]. A button's Value
// indexes its array, so reordering names changes what a stored value means.
const char kRotaryNames[][5] = {"y   ", "x   ", "z   ", "cust"};
// Value 0 is "on" and 1 is "off", so a nonzero Option of these buttons means switched off; the
// rows that start at 1 start off.
const char kOnOffNames[][5] = {"on  ", "off "};
const char kTexMappingNames[][5] = {"p.xy", "p.xz", "p.yz", "sph."};
const char kBumpsNames[][5] = {"rand", "tex "};
const char kTextureNames[][5] = {"str.", "xor ", "none"};
const char kRunStopNames[][5] = {"stop", "run "};
// The order must match CurrentObject: ProfileObjectChosen tests for values from 3 ("r.s.") upward.
const char kObjectNames[][5] = {"file", "hrt ", "tetr", "r.s.", "pipe", "r.sp"};
const char kEditMeshNames[][5] = {"off ", "vert", "face", "edge"};
const char kColourNames[][5] = {"whit", "blck"};
const char kFourNames[][5] = {"1   ", "2   ", "3   ", "4   "};
// Value 0 builds nothing; 1 to 3 select kSets[value - 1] in the Bezier code.
const char kBezierNames[][5] = {"off ", "pot ", "cup ", "spoo"};
const char kToleranceNames[][5] = {"1   ", "2   ", "3   "};
const char kWholePositiveNames[][5] = {"whol", "posi"};
const char kSpeedNames[][5] = {"idle", "full"};
const char kLongPipeNames[][5] = {"off ", "edit", "calc"};
// Parallel to kSegmentCounts in the long pipe code: value 2 shows 8 and selects 8 segments.
const char kPipeSegmentNames[][5] = {" 2  ", " 4  ", " 8  ", " 11 "};
const char kPipeCurveNames[][5] = {"Bezr", "Bspl"};

// n counts from 1, so kF(12) is kKeyF1 + 11.
constexpr uint16_t kF(int n) { return static_cast<uint16_t>(kKeyF1 + n - 1); }

// Rows are 18 pixels high with a 2-pixel gap, in three columns at x = 2, 130 and 258.
constexpr PanelButton Button(int column, int row, const char* label, uint8_t count, uint8_t start,
                             const char (*names)[5], uint16_t id, uint16_t key, uint16_t key2) {
  // Zeroing the record leaves State at kButtonIdle and Label[10] as the terminator that the loops
  // below never write.
  PanelButton b{};
  b.Left = static_cast<uint16_t>(2 + 128 * column);
  b.Top = static_cast<uint16_t>(2 + 20 * row);
  b.Right = static_cast<uint16_t>(b.Left + (column == 0 ? 83 : 82));
  b.Bottom = static_cast<uint16_t>(b.Top + 18);
  for (int i = 0; i < 10; ++i) b.Label[i] = ' ';
  // Copying stops at the label's end, so "zoom in" keeps three padding spaces; characters past the
  // tenth are dropped.
  for (int i = 0; i < 10 && label[i] != '\0'; ++i) b.Label[i] = label[i];
  b.ValueCount = count;
  b.Value = start;
  // Only the pointer is kept and the array's length is lost, so count must not exceed the number
  // of names.
  b.ValueNames = names;
  b.Id = id;
  b.Key = key;
  b.Key2 = key2;
  return b;
}

constexpr PanelButton TableEnd() {
  PanelButton b{};
  b.State = kTableEnd;
  return b;
}

}  // namespace

// Rows must follow ButtonIndex, because Option indexes the table directly: "dr. model" is entry 6
// with Id 7. A new button needs an enumerator at the same position. Keys are not unique; 'I'
// appears in three rows. Being constinit, the start values are in place before any dynamic
// initialisation runs.
constinit PanelButton PanelButtons[kButtonCount + 1] = {
    Button(0, 0, "rotary", 4, 0, kRotaryNames, 1, kF(12), 0),
    Button(0, 1, "mot. blur", 2, 1, kOnOffNames, 2, kF(1), 0),
    Button(0, 2, "zoom in", 2, 0, nullptr, 3, kF(3), kKeyAdd),
    Button(0, 3, "zoom out", 2, 0, nullptr, 4, kF(4), kKeySubtract),
    Button(0, 4, "tex. mapp.", 4, 0, kTexMappingNames, 5, kF(5), 0),
    Button(0, 5, "ran. light", 2, 0, nullptr, 6, kKeyTab, 0),
    Button(0, 6, "dr. model", 18, 14, nullptr, 7, kKeySpace, 0),
    Button(0, 7, "bumps", 2, 0, kBumpsNames, 8, kF(6), 0),
    Button(0, 8, "texture", 3, 0, kTextureNames, 9, kF(7), 0),
    Button(0, 9, "save obj.", 2, 0, nullptr, 10, kF(8), 0),
    Button(0, 10, "run / stop", 2, 1, kRunStopNames, 11, kF(11), 0),
    Button(0, 11, "cur.segm.", 2, 0, nullptr, 12, kF(9), 0),
    Button(1, 0, "do displ.", 2, 0, nullptr, 13, 'D', 0),
    Button(1, 1, "do triang.", 2, 0, nullptr, 14, 'T', 0),
    Button(1, 2, "cur object", 6, 0, kObjectNames, 15, kF(2), 0),
    Button(1, 3, "rand. shd.", 255, 0, nullptr, 16, 'U', 0),
    Button(1, 4, "edit mesh.", 4, 0, kEditMeshNames, 17, 'V', 0),
    Button(1, 5, "set t.area", 2, 1, kOnOffNames, 18, 'W', 0),
    Button(1, 6, "set t. col", 2, 0, kColourNames, 19, 'C', 0),
    Button(1, 7, "dsp factor", 4, 0, kFourNames, 20, 'F', 0),
    Button(1, 8, "bezier sr.", 4, 0, kBezierNames, 21, 'B', 0),
    Button(1, 9, "set ap tol", 3, 1, kToleranceNames, 22, 'A', 0),
    Button(1, 10, "b. derives", 2, 1, kOnOffNames, 23, 'E', 0),
    Button(1, 11, "t&d wh|pos", 2, 0, kWholePositiveNames, 24, 'F', 0),
    Button(2, 0, "speed", 2, 0, kSpeedNames, 25, 'S', 0),
    Button(2, 1, "rm unu ver", 2, 0, nullptr, 26, 'H', 0),
    Button(2, 2, "Long pipe", 3, 0, kLongPipeNames, 27, 'P', 0),
    Button(2, 3, "Lp segs cn", 4, 2, kPipeSegmentNames, 28, 'I', 0),
    Button(2, 4, "Lp Bez/Bsp", 2, 0, kPipeCurveNames, 29, 'I', 0),
    Button(2, 5, "Lp quality", 4, 0, kFourNames, 30, 'I', 0),
    Button(2, 6, "NextM edit", 2, 1, kOnOffNames, 31, 0x16, 'H'),
    TableEnd(),
};
