// The state of the shared scan conversion.
#include "raster/scan.h"

thread_local constinit PixelArea ThreadSpanArea = kNoPixels;
