// The session recorder of the window backend (--record FILE): writes every event the
// backend delivers, the answers of its file dialogs and the clock values the program
// read, as a script of the headless backend that replays the session to the same
// pixels. Internal to the platform floor.
//
// The file is written in blocks: the start-up block (screen size, clock, the first
// dialog's answer), then one block per delivered event: "frames N" for the passes that
// found no event before it, "clock N" when the program read a new clock value while
// handling it, the event's line, and the answers of the dialogs the event opened. The
// clock line must come before the event's line although the read comes after the
// delivery, so a block is rewritten in place whenever it grows; every block is on the
// disk as soon as it changes.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace recorder {

// Starts a recording into path, replacing a file there; false when it cannot be created.
bool Start(const char* path);
// True between a successful Start and Stop.
bool Active();
// The screen size the program was given; a line of the start-up block.
void ScreenSize(int width, int height);
// The program read this clock value.
void ClockRead(uint64_t value);
// A frame pass found no event waiting.
void IdlePass();
// An event is delivered to the program; it begins a new block. The quit event, which
// the program posts itself, is not recorded.
void Delivered(const PlatformEvent& event);
// The answer of a file dialog: the chosen path, or nullptr for a cancel.
void DialogAnswer(const char* path);
// Ends the recording and closes the file.
void Stop();

}  // namespace recorder
