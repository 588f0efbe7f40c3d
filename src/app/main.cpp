// The entry point of both programs: the backend reads its options, then the program runs.
#include "app/program.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  if (!PlatformInit(argc, argv)) return 2;
  return RunProgram();
}
