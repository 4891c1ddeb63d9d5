/*
 * Smooths, correlates, shifts and halves images of 8-bit samples. Except when halving, pixels
 * beyond the source count as copies of the nearest one at its edge. Smooth gets this by repeating
 * rows and padding each line, while Correlate and Translate copy the area they need into a Patch
 * and pass shifted views of it to MapPixels, one for each neighbour. That copy is complete before
 * the first output pixel is written.
 */
#include "platform/image/filter.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "platform/image/plane.h"
#include "platform/image/row_kernels.h"

namespace qvl::image {
namespace {

// Divides a level into a standard deviation in pixels: level 40 means 1 pixel, level 20 half a
// pixel.
constexpr double kLevelsPerPixel = 40;

// Integer weights without the zeros of the tails. The centre takes up what rounding left over.
std::vector<uint16_t> GaussianWeights(double sigma) {
  const auto reach = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> bell;
  // The bell is symmetric and falls away from the centre, so rounding to zero removes equally many
  // weights at both ends. The count stays odd and the centre stays in the middle. At offset 0 the
  // value is set directly, as a sigma of 0 would give 0 / 0.
  for (int offset = -reach; offset <= reach; ++offset)
    bell.push_back(offset == 0 ? 1 : std::exp(-0.5 * offset * offset / (sigma * sigma)));
  const double scale = kernels::kWeightSum / std::accumulate(bell.begin(), bell.end(), 0.0);

  std::vector<uint16_t> weights;
  for (const double value : bell) {
    if (const auto weight = static_cast<uint16_t>(std::lround(value * scale)); weight > 0)
      weights.push_back(weight);
  }
  // Makes the weights add up to exactly kWeightSum, so that flat areas keep their brightness.
  weights[weights.size() / 2] += kernels::kWeightSum - std::accumulate(weights.begin(), weights.end(), 0);
  return weights;
}

// Fills `out` with the pixels of row y from column `firstX` on, wherever they lie.
void ReadExtendedRow(Plane<const uint8_t> source, int64_t firstX, int64_t y, std::span<uint8_t> out) {
  const uint8_t* row = source.NearestRow(y);
  // Splits `out` into a part left of the image, a part inside and a part to the right. With firstX
  // = -2, a width of 10 and 5 pixels to fill, the inside is 2..5: two copies of the first pixel,
  // then pixels 0 to 2. For a row wholly outside, the inside is empty and one fill does it all.
  const int64_t insideBegin = std::clamp<int64_t>(-firstX, 0, std::ssize(out));
  const int64_t insideEnd = std::clamp<int64_t>(source.width - firstX, 0, std::ssize(out));
  std::fill(out.begin(), out.begin() + insideBegin, row[0]);
  if (insideBegin < insideEnd)
    std::copy(row + (firstX + insideBegin), row + (firstX + insideEnd), out.begin() + insideBegin);
  std::fill(out.begin() + insideEnd, out.end(), row[source.width - 1]);
}

// A packed copy of any rectangle of a source, so that the filters' loops need no border cases.
class Patch {
 public:
  Patch(Plane<const uint8_t> source, int64_t left, int64_t top, int64_t width, int64_t height)
      : width_(width), pixels_(width * height) {
    for (int64_t y = 0; y < height; ++y)
      ReadExtendedRow(source, left, top + y, std::span(pixels_).subspan(y * width, width));
  }

  // The part of it that starts at (x, y).
  Plane<const uint8_t> From(int64_t x, int64_t y) const { return {&pixels_[y * width_ + x], width_}; }

 private:
  int64_t width_;
  std::vector<uint8_t> pixels_;
};

}  // namespace

void Smooth(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination, int level) {
  const auto in = Reading(source);
  const auto out = Writing(destination);
  const std::vector<uint16_t> weights = GaussianWeights(level / kLevelsPerPixel);
  const int64_t reach = std::ssize(weights) / 2;
  // A single weight would only copy the image.
  if (reach == 0)
    return MapPixels(std::identity(), out, in);

  std::vector<const uint8_t*> rows(weights.size());
  std::vector<uint16_t> line(in.width + 2 * reach);
  // Blends down the columns first, then along the row. Rows above y are read again after their
  // output is written, so the destination must not share the source's pixels.
  for (int64_t y = 0; y < in.height; ++y) {
    for (int64_t k = 0; k < std::ssize(rows); ++k)
      rows[k] = in.NearestRow(y - reach + k);
    kernels::BlendRows(rows.data(), weights, &line[reach], in.width);
    // Repeating the blended end values equals blending repeated edge columns, so the padding can
    // wait until after the vertical pass.
    std::fill_n(line.begin(), reach, line[reach]);
    std::fill_n(line.rbegin(), reach, line.rbegin()[reach]);
    kernels::BlendAlongRow(line.data(), weights, out[y], in.width);
  }
}

void Correlate(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination,
               const Kernel3x3& kernel) {
  const auto out = Writing<int16_t>(destination);
  const Patch patch(Reading(source), -1, -1, out.width + 2, out.height + 2);
  const auto weigh = [kernel](auto... pixels) {
    // The sum is cut to 16 bits after each tap, so it wraps instead of saturating. The fold runs
    // from left to right, which pairs kernel[0] with the first view passed below.
    int16_t sum = 0;
    size_t tap = 0;
    ((sum = static_cast<int16_t>(sum + kernel[tap++] * pixels)), ...);
    return sum;
  };
  // The patch starts one pixel up and left of the image, so the view from (1, 1) is the pixel
  // itself and the others are its neighbours, row by row.
  MapPixels(weigh, out, patch.From(0, 0), patch.From(1, 0), patch.From(2, 0), patch.From(0, 1),
            patch.From(1, 1), patch.From(2, 1), patch.From(0, 2), patch.From(1, 2), patch.From(2, 2));
}

void Translate(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination, double shiftX,
               double shiftY) {
  // From this far away every source looks the same. It also stands in for a shift that is not a number.
  constexpr double kFarthest = 1e12;
  // Output pixel x comes from x - shiftX. A shift of 0.25 starts at -0.25, so left = -1 and across
  // = 0.75: a quarter of the left neighbour and three quarters of the pixel itself. The limits
  // also keep the conversion to int64_t in range.
  const double startX = std::fmin(std::fmax(-shiftX, -kFarthest), kFarthest);
  const double startY = std::fmin(std::fmax(-shiftY, -kFarthest), kFarthest);
  const double left = std::floor(startX);
  const double top = std::floor(startY);

  const auto out = Writing(destination);
  // The extra column and row hold the right and lower neighbours of the last pixels.
  const Patch patch(Reading(source), static_cast<int64_t>(left), static_cast<int64_t>(top), out.width + 1,
                    out.height + 1);
  const auto blend = [across = static_cast<float>(startX - left), down = static_cast<float>(startY - top)](
                         float topLeft, float topRight, float bottomLeft, float bottomRight) {
    const float upper = topLeft + across * (topRight - topLeft);
    const float lower = bottomLeft + across * (bottomRight - bottomLeft);
    const float halfMore = upper + down * (lower - upper) + 0.5F;
    return static_cast<int>(halfMore);  // Unlike lround this vectorises, and nothing here is negative.
  };
  MapPixels(blend, out, patch.From(0, 0), patch.From(1, 0), patch.From(0, 1), patch.From(1, 1));
}

void Halve(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination) {
  const auto in = Reading(source);
  const auto out = Writing(destination);
  // The destination sets the size, and the source needs at least twice its width and height.
  // Adding 2 before dividing rounds to nearest: 1, 2, 2 and 2 give 9 / 4 = 2.
  for (int64_t y = 0; y < out.height; ++y) {
    const uint8_t* upper = in[2 * y];
    const uint8_t* lower = in[2 * y + 1];
    uint8_t* row = out[y];
    for (int64_t x = 0; x < out.width; ++x)
      row[x] =
          static_cast<uint8_t>((upper[2 * x] + upper[2 * x + 1] + lower[2 * x] + lower[2 * x + 1] + 2) / 4);
  }
}

}  // namespace qvl::image
