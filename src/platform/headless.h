// Hooks of the headless backend for tests that drive the program's units directly.
#pragma once

#include <cstdint>
#include <string>

// Replaces the rest of the script with these lines (the same language as a script
// file) and empties the event queue; name is used in error messages.
void HeadlessUseScript(const std::string& lines, const char* name = "test");
// The texts of all message boxes shown so far, one per line; cleared by HeadlessUseScript.
const std::string& HeadlessMessages();
// The window image as presented so far, and its size.
const uint32_t* HeadlessWindowPixels(int* width, int* height);
