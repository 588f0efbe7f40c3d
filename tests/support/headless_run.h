// Runs facetlume-headless on a script for end-to-end tests and reads its screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HeadlessResult {
  int exitCode;
  std::string out;  // stdout
  std::string err;  // stderr
};

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top first
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A fresh directory for one test's files.
std::string TestDirectory(const std::string& name);
// Writes the script into dir and runs the program on it there (dir is the working
// directory), with the extra arguments before the script.
HeadlessResult RunHeadless(const std::string& dir, const std::string& script,
                           const std::string& arguments = "");
// True when the title strip shows the name of the draw model, black on white at (10, 10).
bool ShowsDrawModelName(const Picture& shot, int model);
// Reads a binary PPM (P6) screenshot; empty picture on failure.
Picture ReadPpm(const std::string& path);
// Reads a PNG file as 8-bit RGB; empty picture on failure.
Picture ReadPng(const std::string& path);
// The repository root and the shared material beside it.
std::string SourcePath(const std::string& relative);
std::string SharedPath(const std::string& relative);
