// The gallery's thumbnails: a rectangle of a headless screenshot (binary PPM), halved
// in both directions, written as an 8-bit RGB PNG. Each output pixel is the mean of a
// 2 x 2 block per channel, rounded half up: (a + b + c + d + 2) / 4. Built as
// facetlume-thumbnail; tools/make_gallery.sh runs it.
//
//   facetlume-thumbnail IN.ppm X Y WIDTH HEIGHT OUT.png
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // three bytes per pixel, rows top first
};

bool ReadPpm(const char* path, Image* image) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> image->width >> image->height >> maxValue;
  in.get();
  if (!in || magic != "P6" || maxValue != 255 || image->width <= 0 || image->height <= 0) {
    return false;
  }
  image->rgb.resize(static_cast<size_t>(image->width) * image->height * 3);
  in.read(reinterpret_cast<char*>(image->rgb.data()),
          static_cast<std::streamsize>(image->rgb.size()));
  return static_cast<bool>(in);
}

bool ParseCount(const char* text, int* value) {
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || parsed < 0 || parsed > 1 << 16) return false;
  *value = static_cast<int>(parsed);
  return true;
}

// The halved rectangle (x, y, width, height) of the source; width and height are even.
Image Halve(const Image& source, int x, int y, int width, int height) {
  Image out;
  out.width = width / 2;
  out.height = height / 2;
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  const auto at = [&](int sx, int sy, int channel) {
    const size_t pixel = static_cast<size_t>(sy) * source.width + sx;
    return static_cast<unsigned>(source.rgb[pixel * 3 + channel]);
  };
  for (int oy = 0; oy < out.height; ++oy) {
    for (int ox = 0; ox < out.width; ++ox) {
      const int sx = x + 2 * ox, sy = y + 2 * oy;
      for (int channel = 0; channel < 3; ++channel) {
        const unsigned sum = at(sx, sy, channel) + at(sx + 1, sy, channel) +
                             at(sx, sy + 1, channel) + at(sx + 1, sy + 1, channel);
        out.rgb[(static_cast<size_t>(oy) * out.width + ox) * 3 + channel] =
            static_cast<unsigned char>((sum + 2) / 4);
      }
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Image source;
  int x = 0, y = 0, width = 0, height = 0;
  if (argc != 7 || !ParseCount(argv[2], &x) || !ParseCount(argv[3], &y) ||
      !ParseCount(argv[4], &width) || !ParseCount(argv[5], &height) || width % 2 != 0 ||
      height % 2 != 0 || width == 0 || height == 0) {
    std::fprintf(stderr, "usage: facetlume-thumbnail IN.ppm X Y WIDTH HEIGHT OUT.png "
                         "(WIDTH and HEIGHT even)\n");
    return 2;
  }
  if (!ReadPpm(argv[1], &source)) {
    std::fprintf(stderr, "facetlume-thumbnail: cannot read the PPM '%s'\n", argv[1]);
    return 1;
  }
  if (x + width > source.width || y + height > source.height) {
    std::fprintf(stderr, "facetlume-thumbnail: the rectangle lies outside '%s'\n", argv[1]);
    return 1;
  }
  const Image out = Halve(source, x, y, width, height);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(out.width);
  image.height = static_cast<png_uint_32>(out.height);
  image.format = PNG_FORMAT_RGB;
  if (png_image_write_to_file(&image, argv[6], 0, out.rgb.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "facetlume-thumbnail: cannot write '%s'\n", argv[6]);
    return 1;
  }
  return 0;
}
