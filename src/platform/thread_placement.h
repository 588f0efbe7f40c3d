// Where the thread that starts the render threads runs while they draw.
// Internal to the platform floor.
#pragma once

#include <sched.h>

#include <cstdint>

// The processors of mask that allowed holds; none of them (or mask 0): the whole of
// allowed, that is unpinned.
cpu_set_t ProcessorsOfMask(uint64_t mask, const cpu_set_t& allowed);

// The processors the caller of a run keeps to: those of allowed that no thread of
// the run is pinned to, so that a woken render thread, at raised priority, never has to
// push the caller (which still has threads to start) off its processor. When the run's
// threads may use every processor (a thread unpinned, or a small machine) there is no
// such place, and the caller keeps the whole of allowed.
cpu_set_t CallerProcessorSet(const uint64_t* masks, int count, const cpu_set_t& allowed);
