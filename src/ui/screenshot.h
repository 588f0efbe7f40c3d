// Print Screen: the window image as a PNG file in the working folder.
#pragma once

#include <ctime>
#include <string>

// The file name of a screenshot of draw model `model` taken at `time`: "facetlume-",
// the model's number as two digits and its name in lower case with a hyphen for every
// run of other characters, then the date and time, e.g.
// "facetlume-15-real-phongs-shading-20250107-093015.png". Attempt 1 is that name;
// attempt n > 1 adds "-n" before ".png" for pictures taken within the same second.
std::string ScreenshotName(int model, const std::tm& time, int attempt);
// Writes the window as presented so far to a new file named for the current draw model
// and the local time; a file of that name is never replaced. A failure shows
// "Could not save NAME: REASON.".
void SaveWindowScreenshot();
