// The program's spine: start-up, the frame loop and the end.
#pragma once

// Runs the program from start-up to the quit message; returns its exit code.
int RunProgram();
// One pass of the frame loop without its message check: render, rotate, present.
void RunFramePass();
