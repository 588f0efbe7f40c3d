// What the libFuzzer targets share: a check that stops the run with a reason, an input
// handed to the program as a file, and the program state a frame needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mesh/object_readers.h"

// Prints the reason and aborts, which libFuzzer reports as a crash with this input.
void FuzzCheck(bool holds, const char* reason);

// Replaces the contents of the one in-memory file of this process with the bytes and
// returns a path that opens it (/proc/self/fd/N); nothing is written to a disk.
const std::string& MemoryFilePath(const uint8_t* data, size_t size);

// The start-up of the program without a window or an object: a 640 x 480 screen, its
// buffers, the light and environment maps, the bump map and the striped texture.
// Message boxes print nothing. Runs once; later calls do nothing.
void StartFuzzProgram();

// Draws one frame of the Mesh in the draw model (0 .. 17), with the derived data
// already rebuilt, as the frame loop would.
void DrawFuzzFrame(int drawModel);

// The parse of an input the count accepted (parse: Parse3ds or ParseAsc), into blocks of
// exactly the counted sizes, where the sanitizers see any access past the input or a
// block; the counts must be within the Mesh limits and every face must name a counted
// vertex.
using ObjectParse = void (*)(const uint8_t* data, uint32_t length, Vec3* vertices, Face* faces);
void CheckParse(ObjectParse parse, const uint8_t* data, uint32_t length, const MeshCounts& counts);
