// Writers of the Mesh as the last frame showed it: the text file object.asc and the chunk
// image object.3ds, both in the current directory, both readable by the object readers.
#pragma once

#include <cstdint>

constexpr const char* kAscObjectFile = "object.asc";
constexpr const char* k3dsObjectFile = "object.3ds";

// Writes the decimal digits of value, most significant first, without sign or leading
// zeros (0 is "0"); returns the position after the last digit.
char* FormatUnsigned(uint32_t value, char* destination);
// Writes |value| as its integer part, "." and one to six fraction digits, truncated and
// computed exactly in extended precision; the fraction stops early once nothing remains.
// A set sign bit (also of -0.0) puts "-" over destination[-1], which the caller has made
// a space. Returns the position after the last digit. value must be RealWritable.
char* FormatReal(float value, char* destination);
// True when FormatReal can write value and the .asc reader reads it back: finite, and
// an integer part that fits its 32 bits (|value| < 2^32).
bool RealWritable(float value);

// "save obj.": WriteAscObject, then Write3dsObject whatever the first one did.
void SaveObject();
// Writes the ScreenVertices and Faces of the Mesh as .asc text to object.asc. A
// coordinate that is not RealWritable refuses the save; that or a failed write shows a
// message naming the file and the reason and leaves an old object.asc as it was.
bool WriteAscObject();
// Writes the ScreenVertices and Faces as a .3ds image of 41 + 12 V + 8 F bytes to
// object.3ds; a failed write shows the message and leaves an old object.3ds as it was.
bool Write3dsObject();
