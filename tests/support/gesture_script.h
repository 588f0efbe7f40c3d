// The gesture fuzzer's scripts: random but reproducible transcripts of interaction for
// facetlume-headless, made of gestures (keys, clicks on every button, drags in the
// Viewport and both editors, file dialogs answered with real files, bad files and
// cancels, saves), each a block of script lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GestureScript {
  std::string arguments;              // command-line options before the script
  std::vector<std::string> gestures;  // blocks of lines; the first answers the start-up dialog
};

// The names a script's dialogs choose from, relative to the folder it runs in (see
// PrepareGestureFolder): the shared object files under "objects/", the files the
// preparation makes under "files/", and the objects saved into the folder itself.
extern const std::vector<std::string> kGestureObjectFiles;   // for keys N and M
extern const std::vector<std::string> kGestureTextureFiles;  // for key X
extern const std::vector<std::string> kGestureStartFiles;    // for the start-up dialog

// The script of a seed: a screen size, a clock, a start-up object and gestureCount
// gestures. The same seed always gives the same script.
GestureScript GenerateGestureScript(uint64_t seed, int gestureCount);

// The script as the text of a file: a comment naming its origin, the "# arguments:"
// line, then the gestures' lines.
std::string GestureScriptText(const GestureScript& script, const std::string& origin);
// A script file read back: the arguments of its "# arguments:" line, and one gesture per
// line of the rest.
GestureScript ReadGestureScriptText(const std::string& text);
