// The maps, and the builders of the light map, the environment map and the bump map.
#include "processing/maps.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/options.h"
#include "processing/lights.h"
#include "raster/bump.h"
#include "raster/fill.h"
#include "raster/rounding.h"

alignas(64) uint32_t TextureMap[kMapTexels];
alignas(64) uint8_t BumpMap[kMapTexels];
alignas(64) uint32_t BumpSlopes[kMapTexels];
alignas(64) uint32_t LightMap[kMapTexels];
alignas(64) uint32_t EnvironmentMap[kMapTexels];
uint32_t TextureMapVersion = 0;

namespace {

constexpr int kMapCentre = 256;
constexpr float kMapScale = 256.0f;
constexpr int kChannelBits = 8;
constexpr uint32_t kChannelMask = 0xFF;
constexpr uint32_t kOpaqueTop = 0xFF000000;  // byte 3 of every EnvironmentMap texel
constexpr int kLanes = 4;                    // texels per SSE step

// [SECTION] Colours in single precision
//
// The maps need LightColour for hundreds of thousands of cosines. In float each channel
// lands within 2e-4 of its extended-precision value, so both round alike unless the
// channel lies within kTieMargin of a tie; those few channels (about 1 in 500) are left
// to LightColour itself. The colours are thus always LightColour's.
constexpr float kTieMargin = 1e-3f;

struct ChannelTerms {
  float ambient, diffuse, highlight;
  float scale;  // highlight / (ambient + diffuse + highlight)
};

struct LightTerms {
  const LightSource* light;
  ChannelTerms channels[kChannelCount];
};

LightTerms TermsOf(const LightSource& light) {
  LightTerms terms{&light, {}};
  for (int k = 0; k < kChannelCount; ++k) {
    const float a = light.ambient[k], f = light.diffuse[k], h = light.highlight[k];
    terms.channels[k] = {a, f, h, h / (a + f + h)};
  }
  return terms;
}

// One channel at four cosines, rounded to nearest (ties to even); *nearTie gets the
// lanes too close to a tie to trust.
__m128i ChannelQuad(const ChannelTerms& w, __m128 cosine, __m128 peak, int* nearTie) {
  const __m128 channel = _mm_mul_ps(
      _mm_add_ps(_mm_add_ps(_mm_set1_ps(w.ambient), _mm_mul_ps(_mm_set1_ps(w.diffuse), cosine)),
                 _mm_mul_ps(_mm_set1_ps(w.highlight), peak)),
      _mm_set1_ps(w.scale));
  const __m128i rounded = _mm_cvtps_epi32(channel);
  const __m128 fraction = _mm_sub_ps(channel, _mm_cvtepi32_ps(rounded));
  const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), fraction);
  // Not-less-or-equal also flags a NaN, which only LightColour may decide.
  *nearTie = _mm_movemask_ps(_mm_cmpnle_ps(magnitude, _mm_set1_ps(0.5f - kTieMargin)));
  return rounded;
}

// The colours of one light at four cosines; lanes outside `lit` are 0.
__m128i LightColours(const LightTerms& terms, __m128 d, __m128 lit) {
  __m128 peak = _mm_mul_ps(d, d);  // d^8 by three squarings
  peak = _mm_mul_ps(peak, peak);
  peak = _mm_mul_ps(peak, peak);
  int tie0 = 0, tie1 = 0, tie2 = 0;
  const __m128i channel0 = ChannelQuad(terms.channels[0], d, peak, &tie0);
  const __m128i channel1 = ChannelQuad(terms.channels[1], d, peak, &tie1);
  const __m128i channel2 = ChannelQuad(terms.channels[2], d, peak, &tie2);
  __m128i colours = _mm_or_si128(channel0, _mm_or_si128(_mm_slli_epi32(channel1, kChannelBits),
                                                         _mm_slli_epi32(channel2, 2 * kChannelBits)));
  colours = _mm_and_si128(colours, _mm_castps_si128(lit));
  const int nearTie = (tie0 | tie1 | tie2) & _mm_movemask_ps(lit);
  if (nearTie == 0) return colours;
  alignas(16) uint32_t texels[kLanes];
  alignas(16) float cosines[kLanes];
  _mm_store_si128(reinterpret_cast<__m128i*>(texels), colours);
  _mm_store_ps(cosines, d);
  for (int lane = 0; lane < kLanes; ++lane) {
    if ((nearTie >> lane & 1) != 0) texels[lane] = LightColour(*terms.light, cosines[lane]);
  }
  return _mm_load_si128(reinterpret_cast<const __m128i*>(texels));
}

// [SECTION] Light map

// Four texels of one row: the normals (x, y, -sqrt|x² + y² - 1|) dotted with each light
// direction by the same float operations as VecDot; lights combine by channel maximum.
__m128i LightMapTexels(const LightTerms* terms, __m128 x, float y) {
  const __m128 sign = _mm_set1_ps(-0.0f);
  const __m128 y4 = _mm_set1_ps(y);
  const __m128 radial = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y4, y4)), _mm_set1_ps(1.0f));
  const __m128 z = _mm_xor_ps(sign, _mm_sqrt_ps(_mm_andnot_ps(sign, radial)));
  __m128i texels = _mm_setzero_si128();
  for (int i = 0; i < kLightCount; ++i) {
    const Vec3& direction = terms[i].light->direction;
    const __m128 d = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(_mm_set1_ps(direction.x), x), _mm_mul_ps(_mm_set1_ps(direction.y), y4)),
        _mm_mul_ps(_mm_set1_ps(direction.z), z));
    const __m128 lit = _mm_and_ps(_mm_cmpgt_ps(d, _mm_setzero_ps()), _mm_cmplt_ps(d, _mm_set1_ps(1.0f)));
    if (_mm_movemask_ps(lit) == 0) continue;
    texels = _mm_max_epu8(texels, LightColours(terms[i], d, lit));
  }
  return texels;
}

// [SECTION] Environment map

// Every sum of squares from 65536 on gives t <= 0, the colour of t = 0.
constexpr int kMaxSpotSum = kMapCentre * kMapCentre;
constexpr int kOutsideSpot = kMaxSpotSum + 1;  // index of colour 0, for texels outside the square

// The spot's t for squared distance sum from its centre: 1 within about 12.2 texels,
// falling to 0 at 256.
float SpotIntensity(int sum) {
  const float t = (kMapScale - std::sqrt(static_cast<float>(sum))) * 1.05f / kMapScale;
  if (t >= 1.0f) return 1.0f;
  if (t <= 0.0f) return 0.0f;
  return t;
}

// The sums sx² + sy² up to 65536 that a texel can have (about a quarter of them).
std::vector<int> SpotSums() {
  std::vector<uint8_t> reachable(kMaxSpotSum + 1);
  for (int sx = 0; sx <= kMapCentre; ++sx) {
    for (int sy = sx; sy <= kMapCentre && sx * sx + sy * sy <= kMaxSpotSum; ++sy) {
      reachable[sx * sx + sy * sy] = 1;
    }
  }
  std::vector<int> sums;
  for (int sum = 0; sum <= kMaxSpotSum; ++sum) {
    if (reachable[sum] != 0) sums.push_back(sum);
  }
  return sums;
}

// colourBySum[s] = the light's colour at SpotIntensity(s) for every reachable s, and
// colour 0 at kOutsideSpot; the other entries are not used.
void FillSpotColours(const LightSource& light, const std::vector<int>& sums, uint32_t* colourBySum) {
  const LightTerms terms = TermsOf(light);
  const __m128 lit = _mm_castsi128_ps(_mm_set1_epi32(-1));
  alignas(16) uint32_t colours[kLanes];
  for (size_t i = 0; i < sums.size(); i += kLanes) {
    const int count = static_cast<int>(std::min<size_t>(kLanes, sums.size() - i));
    float t[kLanes] = {};
    for (int lane = 0; lane < count; ++lane) t[lane] = SpotIntensity(sums[i + lane]);
    _mm_store_si128(reinterpret_cast<__m128i*>(colours), LightColours(terms, _mm_loadu_ps(t), lit));
    for (int lane = 0; lane < count; ++lane) colourBySum[sums[i + lane]] = colours[lane];
  }
  colourBySum[kOutsideSpot] = 0;
}

// The centre's offset, round(component * 256) ties to even, kept as a 16-bit integer.
int16_t SpotCentre(float component) { return static_cast<int16_t>(RoundToInt(component * kMapScale)); }

// Table indices of four texels of a row: min(sx² + sy², 65536), or kOutsideSpot where
// sx or sy is outside -256 .. 256. `offsets` holds sx of the four texels and sy, in
// 16-bit lanes sx0, sy, sx1, sy, ...; the 16-bit lanes wrap like the offsets' integers.
__m128i SpotIndices(__m128i offsets) {
  const __m128i outside = _mm_or_si128(_mm_cmpgt_epi16(offsets, _mm_set1_epi16(kMapCentre)),
                                       _mm_cmplt_epi16(offsets, _mm_set1_epi16(-kMapCentre)));
  // A 32-bit lane is outside when sx or sy is: both 16-bit halves of the mask.
  const __m128i outsideLane = _mm_cmpeq_epi32(
      _mm_cmpeq_epi32(outside, _mm_setzero_si128()), _mm_setzero_si128());
  const __m128i sum = _mm_madd_epi16(offsets, offsets);  // sx² + sy², exact in 32 bits
  const __m128i far = _mm_cmpgt_epi32(sum, _mm_set1_epi32(kMaxSpotSum));
  const __m128i clamped = _mm_or_si128(_mm_andnot_si128(far, sum), _mm_and_si128(far, _mm_set1_epi32(kMaxSpotSum)));
  return _mm_or_si128(_mm_andnot_si128(outsideLane, clamped), _mm_and_si128(outsideLane, _mm_set1_epi32(kOutsideSpot)));
}

// Adds one light's spot to the map by channel maximum.
void AddSpot(const LightSource& light, const uint32_t* colourBySum) {
  const int16_t centreX = SpotCentre(light.direction.x);
  const int16_t centreY = SpotCentre(light.direction.y);
  for (int r = 0; r < kMapSize; ++r) {
    const auto sy = static_cast<int16_t>(r - kMapCentre - centreY);
    if (sy < -kMapCentre || sy > kMapCentre) continue;
    uint32_t* row = EnvironmentMap + r * kMapSize;
    const auto firstX = static_cast<int16_t>(-kMapCentre - centreX);
    __m128i offsets = _mm_add_epi16(_mm_setr_epi16(firstX, sy, firstX, sy, firstX, sy, firstX, sy),
                                    _mm_setr_epi16(0, 0, 1, 0, 2, 0, 3, 0));
    const __m128i step = _mm_setr_epi16(kLanes, 0, kLanes, 0, kLanes, 0, kLanes, 0);
    for (int c = 0; c < kMapSize; c += kLanes, offsets = _mm_add_epi16(offsets, step)) {
      alignas(16) int32_t index[kLanes];
      _mm_store_si128(reinterpret_cast<__m128i*>(index), SpotIndices(offsets));
      const __m128i colours = _mm_setr_epi32(
          static_cast<int>(colourBySum[index[0]]), static_cast<int>(colourBySum[index[1]]),
          static_cast<int>(colourBySum[index[2]]), static_cast<int>(colourBySum[index[3]]));
      __m128i* texels = reinterpret_cast<__m128i*>(row + c);
      _mm_store_si128(texels, _mm_max_epu8(_mm_load_si128(texels), colours));
    }
  }
}

// [SECTION] Bump map

constexpr int kSmoothingPasses = 4;
constexpr int kChainBlock = 4;  // texels settled per step of the left-neighbour chain

constexpr int kBlockShift = 8;  // 4^4: the divisor of a block's last height

// D_k of four blocks from the 16 texels' right, upper and lower neighbours.
void StoreBlockWeights(__m128i right, __m128i above, __m128i below, uint32_t* weighted) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i sums[2] = {
      _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(right, zero), _mm_unpacklo_epi8(above, zero)),
                    _mm_unpacklo_epi8(below, zero)),
      _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(right, zero), _mm_unpackhi_epi8(above, zero)),
                    _mm_unpackhi_epi8(below, zero))};
  for (int half = 0; half < 2; ++half) {
    const __m128i blocks[2] = {_mm_unpacklo_epi16(sums[half], zero), _mm_unpackhi_epi16(sums[half], zero)};
    for (int i = 0; i < 2; ++i) {
      const __m128i b = blocks[i];  // b_0 .. b_3; shifting lanes up by j gives b_(k-j) in lane k
      const __m128i d = _mm_add_epi32(
          _mm_add_epi32(_mm_slli_epi32(b, 6), _mm_slli_epi32(_mm_slli_si128(b, 4), 4)),
          _mm_add_epi32(_mm_slli_epi32(_mm_slli_si128(b, 8), 2), _mm_slli_si128(b, 12)));
      _mm_store_si128(reinterpret_cast<__m128i*>(weighted + 8 * half + 4 * i), d);
    }
  }
}

// Row `row` of one smoothing pass, in place. Every height is the truncated mean of its
// four ring neighbours, the left and upper ones already of this pass. For integers L and
// b, floor((floor((L + b0) / 4) + b1) / 4) = floor((L + b0 + 4 b1) / 16): so in a block
// of four, height k is floor((L * 4^(3-k) + D_k) / 256), with L the block's incoming left
// height, b_j the sum of texel j's right, upper and lower neighbours (none of them
// changed by this row) and D_k = sum over j <= k of 4^(3-k+j) b_j. Only the last height
// of each block carries the chain to the next block.
void SmoothBumpRow(int row, uint32_t* left) {
  uint8_t* heights = BumpMap + row * kMapSize;
  const uint8_t* up = BumpMap + ((row + kMapSize - 1) % kMapSize) * kMapSize;
  const uint8_t* down = BumpMap + ((row + 1) % kMapSize) * kMapSize;
  alignas(16) uint32_t weighted[kMapSize];  // D_k of each block
  constexpr int kVectorEnd = kMapSize - 16;  // the last 16 read past the row on the right
  for (int c = 0; c < kVectorEnd; c += 16) {
    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(heights + c + 1));
    const __m128i above = _mm_load_si128(reinterpret_cast<const __m128i*>(up + c));
    const __m128i below = _mm_load_si128(reinterpret_cast<const __m128i*>(down + c));
    StoreBlockWeights(right, above, below, weighted + c);
  }
  alignas(16) uint8_t tailRight[16];
  for (int c = kVectorEnd; c < kMapSize - 1; ++c) tailRight[c - kVectorEnd] = heights[c + 1];
  tailRight[15] = down[0];  // the last texel's right neighbour starts the next row
  StoreBlockWeights(_mm_load_si128(reinterpret_cast<const __m128i*>(tailRight)),
                    _mm_load_si128(reinterpret_cast<const __m128i*>(up + kVectorEnd)),
                    _mm_load_si128(reinterpret_cast<const __m128i*>(down + kVectorEnd)),
                    weighted + kVectorEnd);
  const __m128i leftWeights = _mm_setr_epi16(64, 0, 16, 0, 4, 0, 1, 0);  // 4^(3-k) per 32-bit lane
  uint32_t carried = *left;
  for (int c = 0; c < kMapSize; c += kChainBlock) {
    const __m128i l = _mm_mullo_epi16(_mm_set1_epi16(static_cast<int16_t>(carried)), leftWeights);
    const __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(weighted + c));
    const __m128i block = _mm_srli_epi32(_mm_add_epi32(l, d), kBlockShift);
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(block, block), block);
    const int four = _mm_cvtsi128_si32(packed);
    std::memcpy(heights + c, &four, sizeof four);
    carried = (carried + weighted[c + 3]) >> kBlockShift;
  }
  *left = carried;
}

void SmoothBumpMap() {
  for (int pass = 0; pass < kSmoothingPasses; ++pass) {
    uint32_t left = BumpMap[kMapTexels - 1];  // the ring: the first texel follows the last
    for (int row = 0; row < kMapSize; ++row) SmoothBumpRow(row, &left);
  }
}

void BumpHeightsFromTexture() {
  for (int i = 0; i < kMapTexels; ++i) {
    const uint32_t texel = TextureMap[i];
    const uint32_t sum = (texel & kChannelMask) + (texel >> kChannelBits & kChannelMask) +
                         (texel >> 2 * kChannelBits & kChannelMask);
    BumpMap[i] = static_cast<uint8_t>(sum / 3);  // truncating
  }
}

}  // namespace

void BuildLightMap() {
  LightTerms terms[kLightCount];
  for (int i = 0; i < kLightCount; ++i) terms[i] = TermsOf(LightSources[i]);
  const __m128 laneOffsets = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
  for (int r = 0; r < kMapSize; ++r) {
    const float y = static_cast<float>(r - kMapCentre) / kMapScale;
    for (int c = 0; c < kMapSize; c += kLanes) {
      // (c - 256) / 256 is exact in float, whichever way it is formed.
      const __m128 x = _mm_div_ps(_mm_add_ps(_mm_set1_ps(static_cast<float>(c - kMapCentre)), laneOffsets),
                                  _mm_set1_ps(kMapScale));
      _mm_store_si128(reinterpret_cast<__m128i*>(LightMap + r * kMapSize + c), LightMapTexels(terms, x, y));
    }
  }
}

void BuildEnvironmentMap() {
  FillWords(EnvironmentMap, kMapTexels, kOpaqueTop);
  const std::vector<int> sums = SpotSums();
  std::vector<uint32_t> colourBySum(kOutsideSpot + 1);
  for (const LightSource& light : LightSources) {
    FillSpotColours(light, sums, colourBySum.data());
    AddSpot(light, colourBySum.data());
  }
}

void BuildBumpMap() {
  if (Option(kButtonBumps) == 1) {  // "tex "
    BumpHeightsFromTexture();
  } else {  // "rand": values 0 .. 254 in texel order
    for (uint8_t& height : BumpMap) height = static_cast<uint8_t>(RandomInRange(0, 255));
  }
  SmoothBumpMap();
  DeriveBumpSlopes(BumpMap, BumpSlopes);
}
