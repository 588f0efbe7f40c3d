// The shared helpers of the whole program: word fills and the pseudo-random generator.
#pragma once

#include <cstdint>

// Writes value into count consecutive 32-bit words from destination.
void FillWords(uint32_t* destination, uint32_t count, uint32_t value);

// State owned by this unit.
extern uint16_t RandomSeed;  // state of RandomInRange

// A pseudo-random r with lo <= r < hi; lo and hi are 16-bit values, hi > lo.
int32_t RandomInRange(int32_t lo, int32_t hi);
