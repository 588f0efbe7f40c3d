// The maps, and the builders of the light map, the environment map and the bump map.
#include "processing/maps.h"

#include <emmintrin.h>

#include <cmath>

#include "app/fill.h"
#include "processing/derived.h"
#include "processing/lights.h"
#include "raster/rounding.h"
#include "ui/panel.h"

alignas(64) uint32_t TextureMap[kMapTexels];
alignas(64) uint8_t BumpMap[kMapTexels];
alignas(64) uint32_t LightMap[kMapTexels];
alignas(64) uint32_t EnvironmentMap[kMapTexels];

namespace {

constexpr int kMapCentre = 256;
constexpr float kMapScale = 256.0f;
constexpr uint32_t kRingMask = kMapTexels - 1;  // indices wrap around the ring
constexpr int kSmoothingPasses = 4;
constexpr uint32_t kOpaqueTop = 0xFF000000;

// Byte-wise maximum of two colours.
uint32_t MaxChannels(uint32_t a, uint32_t b) {
  return static_cast<uint32_t>(_mm_cvtsi128_si32(
      _mm_max_epu8(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b)))));
}

// LightColour in double precision, which is off the extended result by less than 1e-12
// per channel; where a channel lies within kTieMargin of a rounding tie, the extended
// computation decides, so the colour is always LightColour's.
constexpr double kTieMargin = 1e-7;

struct ChannelTerms {
  double ambient, diffuse, highlight;
  double scale;  // highlight / (ambient + diffuse + highlight)
};

struct LightTerms {
  const LightSource* light;
  ChannelTerms channels[kChannelCount];
};

LightTerms TermsOf(const LightSource& light) {
  LightTerms terms{&light, {}};
  for (int k = 0; k < kChannelCount; ++k) {
    const double a = light.ambient[k], f = light.diffuse[k], h = light.highlight[k];
    terms.channels[k] = {a, f, h, h / (a + f + h)};
  }
  return terms;
}

uint32_t FastLightColour(const LightTerms& terms, float d) {
  const double cosine = d;
  double peak = cosine * cosine;
  peak *= peak;
  peak *= peak;
  uint32_t colour = 0;
  for (int k = 0; k < kChannelCount; ++k) {
    const ChannelTerms& w = terms.channels[k];
    const double channel = (w.ambient + w.diffuse * cosine + w.highlight * peak) * w.scale;
    const int rounded = _mm_cvtsd_si32(_mm_set_sd(channel));  // ties to even
    if (std::fabs(std::fabs(channel - rounded) - 0.5) < kTieMargin) return LightColour(*terms.light, d);
    colour |= static_cast<uint32_t>(rounded) << (8 * k);
  }
  return colour;
}

void SmoothBumpPass() {
  uint32_t left = BumpMap[kMapTexels - 1];
  for (uint32_t i = 0; i < kMapTexels; ++i) {
    const uint32_t sum = left + BumpMap[(i + 1) & kRingMask] +
                         BumpMap[(i - kMapSize) & kRingMask] + BumpMap[(i + kMapSize) & kRingMask];
    left = sum >> 2;
    BumpMap[i] = static_cast<uint8_t>(left);
  }
}

}  // namespace

void BuildLightMap() {
  LightTerms terms[kLightCount];
  for (int i = 0; i < kLightCount; ++i) terms[i] = TermsOf(LightSources[i]);
  for (int r = 0; r < kMapSize; ++r) {
    const float y = static_cast<float>(r - kMapCentre) / kMapScale;
    for (int c = 0; c < kMapSize; ++c) {
      const float x = static_cast<float>(c - kMapCentre) / kMapScale;
      const Vec3 normal{x, y, -std::sqrt(std::fabs(x * x + y * y - 1.0f))};
      uint32_t texel = 0;
      for (const LightTerms& light : terms) {
        const float d = VecDot(light.light->direction, normal);
        if (d > 0.0f && d < 1.0f) texel = MaxChannels(texel, FastLightColour(light, d));
      }
      LightMap[r * kMapSize + c] = texel;
    }
  }
}

void BuildEnvironmentMap() {
  for (int r = 0; r < kMapSize; ++r) {
    for (int c = 0; c < kMapSize; ++c) {
      uint32_t texel = kOpaqueTop;
      for (const LightSource& light : LightSources) {
        const auto sx = static_cast<int16_t>(c - kMapCentre - static_cast<int16_t>(RoundToInt(light.direction.x * kMapScale)));
        const auto sy = static_cast<int16_t>(r - kMapCentre - static_cast<int16_t>(RoundToInt(light.direction.y * kMapScale)));
        if (sx < -kMapCentre || sx > kMapCentre || sy < -kMapCentre || sy > kMapCentre) continue;
        float t = (kMapScale - std::sqrt(static_cast<float>(sx * sx + sy * sy))) * 1.05f / kMapScale;
        if (t >= 1.0f) t = 1.0f;
        if (t <= 0.0f) t = 0.0f;
        texel = MaxChannels(texel, LightColour(light, t));
      }
      EnvironmentMap[r * kMapSize + c] = texel;
    }
  }
}

void BuildBumpMap() {
  if (Option(kButtonBumps) == 1) {
    for (int i = 0; i < kMapTexels; ++i) {
      const uint32_t t = TextureMap[i];
      BumpMap[i] = static_cast<uint8_t>(((t & 0xFF) + (t >> 8 & 0xFF) + (t >> 16 & 0xFF)) / 3);
    }
  } else {
    for (uint8_t& height : BumpMap) height = static_cast<uint8_t>(RandomInRange(0, 255));
  }
  for (int pass = 0; pass < kSmoothingPasses; ++pass) SmoothBumpPass();
}
