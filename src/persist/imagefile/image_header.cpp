#include "persist/imagefile/image_header.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace qvl::cal::imagefile {
namespace {

constexpr double kCentimetresPerMetre = 100;
constexpr double kMetresPerInch = 0.0254;
constexpr double kNoAnswer = -1;
constexpr int kColormapBands = 3;

PixelFormat ByBitDepth(uint32_t bits, std::initializer_list<std::pair<uint32_t, PixelFormat>> formats) {
  for (const auto& [depth, format] : formats) {
    if (depth == bits)
      return format;
  }
  return PixelFormat::Unknown;
}

}  // namespace

PixelLayout ComputePixelLayout(const ImageHeader& header) {
  return {header.hasSeparatePlanes() ? header.samplesPerPixel : 1,
          BytesForBits(int64_t{header.width} * header.bitsPerSample * header.interleavedSamples())};
}

DataType DataTypeOf(SampleFormat format) {
  if (format == SampleFormat::Float)
    return DataType::Float;
  return format == SampleFormat::Signed ? DataType::Signed : DataType::Unsigned;
}

SampleFormat SampleFormatOf(DataType type) {
  if (type == DataType::Float)
    return SampleFormat::Float;
  return type == DataType::Signed ? SampleFormat::Signed : SampleFormat::Unsigned;
}

std::optional<double> ToDotsPerInch(double resolution, ResolutionUnit unit) {
  if (unit == ResolutionUnit::Inch)
    return std::trunc(resolution);
  if (unit == ResolutionUnit::Centimetre)
    return std::trunc(resolution * kCentimetresPerMetre * kMetresPerInch);
  return std::nullopt;
}

PixelFormat GetPixelFormatCode(const ImageHeader& header) {
  using enum PixelFormat;
  const uint32_t bits = header.bitsPerSample;
  const uint32_t samples = header.samplesPerPixel;
  const bool grey =
      header.photometric == Photometric::MinIsWhite || header.photometric == Photometric::MinIsBlack;
  if (grey && samples == 1)
    return ByBitDepth(bits, {{1, Mono1}, {8, Mono8}, {16, Mono16}, {32, Mono32}, {64, Mono64}});
  if (header.photometric == Photometric::Palette && samples == 1)
    return Mono8;
  if (header.photometric != Photometric::Rgb || (samples != 3 && samples != 4))
    return Unknown;
  if (header.hasSeparatePlanes())
    return ByBitDepth(bits, {{1, Rgb1}, {8, Rgb8}, {16, Rgb16}, {32, Rgb32}, {64, Rgb64}});
  if (samples == 4)
    return ByBitDepth(bits, {{1, PackedRgba1}, {8, PackedRgba8}});
  return ByBitDepth(bits, {{5, PackedRgb5}, {8, PackedRgb8}, {16, Rgb16}, {32, Rgb32}, {64, Rgb64}});
}

PlanarFlag GetPlanarFlag(const ImageHeader& header) {
  return header.interleavedSamples() == 1 ? PlanarFlag::Planar : PlanarFlag::Packed;
}

OrientationFlag GetOrientationFlag(const ImageHeader& header) {
  const bool bottomUp =
      header.orientation == Orientation::BottomRight || header.orientation == Orientation::BottomLeft;
  return bottomUp ? OrientationFlag::BottomUp : OrientationFlag::TopDown;
}

uint32_t GetImageFormatFlags(const ImageHeader& header) {
  return static_cast<uint32_t>(GetPixelFormatCode(header)) | static_cast<uint32_t>(GetPlanarFlag(header)) |
         static_cast<uint32_t>(GetOrientationFlag(header));
}

double UnansweredInquiry(Inquiry inquiry) {
  return inquiry == Inquiry::HasCalibration || inquiry == Inquiry::HasContextStream ? 0 : kNoAnswer;
}

std::optional<double> InquireHeader(const ImageHeader& header, Inquiry inquiry) {
  const DataType type = DataTypeOf(header.sampleFormat);
  const bool compressed = header.compression != Compression::Unset && header.compression != Compression::None;
  switch (inquiry) {
    case Inquiry::Bands: return header.colorSamples();
    case Inquiry::BitDepth: return header.bitsPerSample;
    case Inquiry::SampleType: return header.bitsPerSample | static_cast<int64_t>(type);
    case Inquiry::Sign: return type == DataType::Unsigned ? Q_UNSIGNED : Q_SIGNED;
    case Inquiry::XResolution: return header.xResolution;
    case Inquiry::YResolution: return header.yResolution;
    case Inquiry::ByteOrder: return static_cast<int64_t>(header.byteOrder);
    case Inquiry::Width: return header.width;
    case Inquiry::Length: return header.length;
    case Inquiry::Compression: return compressed ? static_cast<int64_t>(header.compression) : 0;
    case Inquiry::HasColormap: return header.hasColormap;
    case Inquiry::PixelAspectRatio: return header.pixelAspectRatio;
    case Inquiry::FormatFlags: return GetImageFormatFlags(header);
    case Inquiry::ColormapBands: return header.hasColormap ? kColormapBands : kNoAnswer;
    case Inquiry::ColormapEntries: return header.hasColormap ? std::exp2(header.bitsPerSample) : kNoAnswer;
    default: return std::nullopt;
  }
}

}  // namespace qvl::cal::imagefile
