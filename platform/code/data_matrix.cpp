// ZXing wants a dark symbol in a quiet zone, so it is shown black-and-white pages made from the image,
// one after another, until it reads one.
#include "platform/code/data_matrix.h"

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/image/filter.h"
#include "platform/image/plane.h"
#include "platform/image/threshold.h"

namespace qvl::code {
namespace {

using ZXing::PointF;

constexpr int kSmoothingLevel = 100;  // a standard deviation of 2.5 pixels
constexpr std::array kSharpeningGains = {1, 3, 6};

// An image as black ink on white paper, with a blank margin around it. Rows are packed.
struct Page {
  static constexpr int kMargin = 16;
  static constexpr uint8_t kInk = 0;
  static constexpr uint8_t kPaper = UINT8_MAX;

  // The ink is the pixels above the level, for Foreground::Bright, or else the others.
  Page(const core::ImageBufferInfo& image, int64_t level, Foreground ink)
      : width(static_cast<int>(image.width) + 2 * kMargin),
        height(static_cast<int>(image.height) + 2 * kMargin),
        pixels(static_cast<size_t>(width) * height, kPaper) {
    const image::Plane<uint8_t> printed = {&pixels[kMargin * width + kMargin], width, image.width,
                                           image.height};
    const auto print = [=](uint8_t grey) {
      return (grey > level) == (ink == Foreground::Bright) ? kInk : kPaper;
    };
    image::MapPixels(print, printed, image::Reading(image));
  }

  int width;
  int height;
  std::vector<uint8_t> pixels;
};

// A transposed page shows a mirrored symbol unmirrored. ZXing needs that for the oblong ones.
enum class Presentation { Straight, Transposed };

ZXing::Result Decode(const Page& page, Presentation presentation) {
  const ZXing::DecodeHints hints = ZXing::DecodeHints()
                                       .setFormats(ZXing::BarcodeFormat::DataMatrix)
                                       .setBinarizer(ZXing::Binarizer::BoolCast)
                                       .setTryDownscale(false);
  const int width = page.width;
  const int height = page.height;
  if (presentation == Presentation::Straight)
    return ZXing::ReadBarcode({page.pixels.data(), width, height, ZXing::ImageFormat::Lum}, hints);
  return ZXing::ReadBarcode({page.pixels.data(), height, width, ZXing::ImageFormat::Lum, 1, width}, hints);
}

Symbol Describe(const ZXing::Result& result, Presentation presentation) {
  const bool transposed = presentation == Presentation::Transposed;
  const auto inImage = [&](ZXing::PointI onPage) {
    return (transposed ? PointF(onPage.y, onPage.x) : PointF(onPage)) - PointF(Page::kMargin, Page::kMargin);
  };
  // ZXing names the corners as if the solid sides were left and bottom.
  const PointF top = inImage(result.position().topLeft());
  const PointF elbow = inImage(result.position().bottomLeft());
  const PointF right = inImage(result.position().bottomRight());
  const PointF centre = (top + right) / 2;
  const PointF bisector = normalized(top - elbow) + normalized(right - elbow);
  const double bisectorAngle = std::atan2(-bisector.y, bisector.x) * 180 / std::numbers::pi;
  return {.text = result.text(),
          .mirroring = result.isMirrored() != transposed ? Mirroring::Mirrored : Mirroring::Unmirrored,
          .centreX = centre.x,
          .centreY = centre.y,
          .angle = std::fmod(bisectorAngle - 45 + 360, 360)};
}

std::optional<Symbol> ReadPage(const Page& page) {
  for (const Presentation presentation : {Presentation::Straight, Presentation::Transposed}) {
    if (const ZXing::Result result = Decode(page, presentation); result.isValid())
      return Describe(result, presentation);
  }
  return std::nullopt;
}

std::optional<Symbol> ReadEitherInk(const core::ImageBufferInfo& image, int64_t level,
                                    Foreground foreground) {
  for (const Foreground ink : {Foreground::Dark, Foreground::Bright}) {
    if (foreground != ink && foreground != Foreground::Any)
      continue;
    if (auto symbol = ReadPage(Page(image, level, ink)))
      return symbol;
  }
  return std::nullopt;
}

// Unsharp masking: adds to each pixel its difference from a smoothed copy, times the gain.
void Sharpen(const core::ImageBufferInfo& source, const core::ImageBufferInfo& smoothed, int gain,
             const core::ImageBufferInfo& destination) {
  const auto sharpen = [gain](int grey, int mean) {
    return std::clamp(grey + gain * (grey - mean), 0, UINT8_MAX);
  };
  image::MapPixels(sharpen, image::Writing(destination), image::Reading(source), image::Reading(smoothed));
}

core::ImageBufferInfo ViewOf(std::vector<std::byte>& pixels, const core::ImageBufferInfo& like) {
  return {.width = like.width, .height = like.height, .data = pixels.data(), .pitch = like.width};
}

}  // namespace

std::optional<Symbol> ReadDataMatrix(const core::ImageBufferInfo& image, Foreground foreground) {
  const int64_t level = image::AutomaticThreshold(image);
  if (auto symbol = ReadEitherInk(image, level, foreground))
    return symbol;

  // Blur takes the contrast from single modules before it takes that of larger shapes.
  std::vector<std::byte> smoothedPixels(image.width * image.height);
  std::vector<std::byte> sharpenedPixels(smoothedPixels.size());
  const core::ImageBufferInfo smoothed = ViewOf(smoothedPixels, image);
  const core::ImageBufferInfo sharpened = ViewOf(sharpenedPixels, image);
  image::Smooth(image, smoothed, kSmoothingLevel);
  for (const int gain : kSharpeningGains) {
    Sharpen(image, smoothed, gain, sharpened);
    if (auto symbol = ReadEitherInk(sharpened, level, foreground))
      return symbol;
  }
  return std::nullopt;
}

}  // namespace qvl::code
