/*
 * Tests run in temporary directories that are named after the process and kept in one static list,
 * which is emptied from disk when the process ends. A run writes its script into such a directory,
 * starts the program there through the shell and collects the exit code and the redirected output.
 * Screenshots are decoded from PPM or PNG into the same 0x00RRGGBB picture, so pixel checks need
 * not know the format.
 */
#include "support/headless_run.h"

#include <png.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/font.h"
#include "ui/present.h"

namespace {

// The test directories made by this process, removed when it ends.
struct TestDirectories {
  std::vector<std::filesystem::path> made;
  ~TestDirectories() {
    // With an error code remove_all reports failure instead of throwing, which would end the
    // process from inside a destructor.
    std::error_code ignored;
    for (const auto& dir : made) std::filesystem::remove_all(dir, ignored);
  }
};
TestDirectories testDirectories;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string SourcePath(const std::string& relative) {
  return std::string(FACETLUME_SOURCE_DIR) + "/" + relative;
}

std::string SharedPath(const std::string& relative) {
  return std::string(FACETLUME_SOURCE_DIR) + "/../shared/" + relative;
}

std::string TestDirectory(const std::string& name) {
  // The process id keeps test processes running side by side apart. Within one process a repeated
  // name empties the earlier directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("facetlume-test-" + std::to_string(getpid()) + "-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  testDirectories.made.push_back(dir);
  return dir.string();
}

HeadlessResult RunHeadless(const std::string& dir, const std::string& script,
                           const std::string& arguments) {
  // The temporary stream closes at the end of this statement, so the script is on disk before the
  // program starts.
  std::ofstream(dir + "/run.script") << script;
  // The cd happens in the shell, so the test process keeps its own working directory. The
  // arguments stay unquoted so that the shell splits them into separate options.
  const std::string command = "cd '" + dir + "' && '" FACETLUME_HEADLESS "' " + arguments +
                              " run.script >stdout.txt 2>stderr.txt";
  const int status = std::system(command.c_str());
  HeadlessResult result{};
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadAll(dir + "/stdout.txt");
  result.err = ReadAll(dir + "/stderr.txt");
  return result;
}

Picture ReadPpm(const std::string& path) {
  Picture picture;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> picture.width >> picture.height >> maxValue;
  // Exactly one whitespace byte ends the header. Skipping more would swallow pixel bytes that
  // happen to look like whitespace.
  in.get();
  if (magic != "P6" || maxValue != 255 || picture.width <= 0 || picture.height <= 0) return {};
  picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
  for (uint32_t& pixel : picture.pixels) {
    unsigned char rgb[3] = {};
    in.read(reinterpret_cast<char*>(rgb), 3);
    pixel = uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
  }
  // A file that is too short makes a read fail, and the stream stays failed, so a truncated
  // picture comes back empty.
  return in ? picture : Picture{};
}

Picture ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  // The format must be set before PNG_IMAGE_SIZE, which computes the buffer size from it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return {};
  Picture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    picture.pixels[i] = uint32_t{rgb[i * 3]} << 16 | uint32_t{rgb[i * 3 + 1]} << 8 | rgb[i * 3 + 2];
  }
  return picture;
}

bool ShowsDrawModelName(const Picture& shot, int model) {
  const char* name = DrawModelNames[model];
  for (int i = 0; i < 36; ++i) {
    for (int r = 0; r < 16; ++r) {
      // Bit 0 of a glyph row is its leftmost pixel. The 36 characters cover x 10 to 297 and y 10
      // to 25, which the picture must contain because At checks no bounds.
      const uint8_t bits = FontGlyphs[FontGlyphOffset(static_cast<unsigned char>(name[i]), r)];
      for (int k = 0; k < 8; ++k) {
        const uint32_t expected = (bits >> k & 1) ? 0xFFFFFF : 0;
        if (shot.At(10 + i * 8 + k, 10 + r) != expected) return false;
      }
    }
  }
  return true;
}
