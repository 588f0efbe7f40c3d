// The file names of the Print Screen key.
#include "ui/screenshot.h"

#include <gtest/gtest.h>

namespace {

// Checks the whole name built from a draw model, a fixed time and an attempt number; tm_year
// counts from 1900 and tm_mon from 0, so month 0 appears as "01".
TEST(Screenshot, NameCarriesTheDrawModelAndTheTime) {
  std::tm time{};
  time.tm_year = 2025 - 1900;
  time.tm_mon = 0;
  time.tm_mday = 7;
  time.tm_hour = 9;
  time.tm_min = 30;
  time.tm_sec = 5;
  const struct {
    int model, attempt;
    const char* name;
  } cases[] = {
      {15, 1, "facetlume-15-real-phongs-shading-20250107-093005.png"},
      {0, 1, "facetlume-00-shadow-spot-light-20250107-093005.png"},
      {16, 1, "facetlume-16-tex-with-bilinear-filtering-phong-20250107-093005.png"},
      {13, 1, "facetlume-13-simple-line-without-z-coord-interp-20250107-093005.png"},
      {11, 3, "facetlume-11-textured-line-env-mapping-20250107-093005-3.png"},
  };
  // The model is padded to two digits, so 0 gives "00"; attempt 1 adds no suffix, while attempt 3
  // puts "-3" before the extension.
  for (const auto& c : cases) EXPECT_EQ(ScreenshotName(c.model, time, c.attempt), c.name);
}

}  // namespace
