// Ending the program from anywhere: the normal end and the start-up failure.
#pragma once

// Frees the buffers and the Mesh, closes the window and ends the process.
[[noreturn]] void EndProgram(int exitCode);
// Shows "Startup failed." and ends the program (a buffer or mesh allocation failed).
[[noreturn]] void EndWithStartupFailure();
