// Screenshots of the window by the Print Screen key.
#include "ui/screenshot.h"

#include <cstdio>
#include <cstring>

#include "mesh/options.h"
#include "platform/platform.h"
#include "ui/present.h"

namespace {

// Builds a file name from the draw model and local time and saves the window image under it. The
// clock is read once, so retries share one stamp and differ only in the attempt suffix. A failed
// save ends in a message box naming the last file tried.
constexpr int kMaxAttempts = 100;  // pictures within one second before giving up
constexpr int kNameLength = 36;

// The draw model's name as a file name part: "Tex. with bilinear filtering + Phong"
// gives "tex-with-bilinear-filtering-phong".
std::string NameSlug(int model) {
  std::string slug;
  bool gap = false;
  for (int i = 0; i < kNameLength; ++i) {
    const char c = DrawModelNames[model][i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    const bool capital = c >= 'A' && c <= 'Z';
    if (!letter && !capital) {
      // A separator is only remembered here and written before the next letter or digit, so
      // leading and trailing ones leave no hyphen.
      gap = !slug.empty();
      continue;
    }
    if (gap) slug += '-';
    gap = false;
    slug += capital ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return slug;
}

}  // namespace

std::string ScreenshotName(int model, const std::tm& time, int attempt) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", time.tm_year + 1900,
                time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
  char number[8];
  std::snprintf(number, sizeof number, "%02d", model);
  std::string name = std::string("facetlume-") + number + "-" + NameSlug(model) + "-" + stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + ".png";
}

void SaveWindowScreenshot() {
  const std::time_t now = std::time(nullptr);
  // localtime returns a pointer to shared static storage, so the result is copied.
  const std::tm local = *std::localtime(&now);
  std::string name;
  const char* reason = nullptr;
  bool nameTaken = true;
  for (int attempt = 1; attempt <= kMaxAttempts && nameTaken; ++attempt) {
    name = ScreenshotName(DrawModel(), local, attempt);
    // Cleared before each save, so a failure other than a taken name ends the loop at once.
    nameTaken = false;
    if (PlatformSaveWindowImage(name.c_str(), &nameTaken, &reason)) return;
  }
  const std::string text = "Could not save " + name + ": " + reason + ".";
  PlatformMessageBox(text.c_str());
}
