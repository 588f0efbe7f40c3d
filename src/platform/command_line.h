// The command-line options both backends read the same way. Internal to the platform floor.
#pragma once

// Reads a --threads argument: a decimal count of 1 to kMaxRenderThreads and nothing
// else; on success PlatformRenderThreads returns it from then on. False otherwise.
bool ParseRenderThreads(const char* text);
