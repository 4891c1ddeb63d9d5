/*
 * Converts between the samples of a TIFF, as QLibTiffHandler transfers them, and those of an image
 * buffer. ReadPixels picks one of three ways: through libtiff's RGBA raster, through the colormap,
 * or as stored; the colormap way starts with the stored one to get its indices. Each way gives an
 * empty holder on failure. For writing, the header from DescribeBuffer must match what WritePixels
 * sends, so binary rows are first packed to bits in a copy.
 */
#include "platform/io/tiff_pixels.h"

#include <algorithm>
#include <vector>

#include "platform/core/buffer_copy.h"

namespace qvl::io {
namespace {

using namespace cal::imagefile;
using cal::CBufferIdHolder;
using core::ImageBufferInfo;
using core::SampleType;

constexpr int64_t kColorBands = 3;

uint8_t* Bytes(const ImageBufferInfo& buffer, int64_t y, int64_t band) {
  return reinterpret_cast<uint8_t*>(buffer.RowBytes(y, band));
}

// The buffer's pitch counts samples and the adapter's counts bytes: a pitch of 1024 samples of 16
// bits becomes 2048.
PlaneShape ShapeOf(const ImageBufferInfo& buffer) {
  return {static_cast<uint32_t>(buffer.width), static_cast<uint32_t>(buffer.height),
          buffer.pitch * core::BytesPerSample(buffer.type)};
}

ColorPlanes PlanesOf(const ImageBufferInfo& buffer) {
  ColorPlanes planes{};
  for (int64_t band = 0; band < buffer.bands; ++band)
    planes[band] = Bytes(buffer, 0, band);
  return planes;
}

// Calls visit(row) for each row of each band.
template <class Sample, class Visitor>
void ForEachRow(const ImageBufferInfo& buffer, Visitor visit) {
  // The span covers the width and not the pitch, so any padding after a row stays untouched.
  for (int64_t band = 0; band < buffer.bands; ++band) {
    for (int64_t y = 0; y < buffer.height; ++y)
      visit(std::span(buffer.Row<Sample>(y, band), buffer.width));
  }
}

CBufferIdHolder Allocate(const ImageHeader& header, core::ObjectType kind, int64_t bands, SampleType type) {
  return CBufferIdHolder::Allocate(header.width, header.length, type, bands, kind);
}

// A binary buffer has a byte for each sample, where the adapter has a bit. Both work in place.
void UnpackBits(std::span<uint8_t> row) {
  // Runs from the end because sample x comes from byte x / 8, which lies at or before x. Going
  // forward, writing sample 0 would destroy bits 1 to 7 of byte 0 before they were read. The
  // lowest bit is the leftmost sample: sample 9 is bit 1 of byte 1.
  for (size_t x = row.size(); x-- > 0;)
    row[x] = row[x / 8] >> x % 8 & 1;
}

void PackBits(std::span<uint8_t> row) {
  // Runs forward, so that a byte is overwritten only once its own sample has been read. Each
  // eighth sample starts its byte from 0, which clears the old sample there. The samples 1, 0, 1
  // give 1 + 4 = 5, and any nonzero sample counts as 1.
  for (size_t x = 0; x < row.size(); ++x)
    row[x / 8] = (x % 8 == 0 ? 0 : row[x / 8]) | (row[x] != 0) << x % 8;
}

void MakeZeroBlack(const ImageBufferInfo& buffer) {
  // A binary sample is a byte of 0 or 1 here, so only its lowest bit may flip; flipping all would
  // turn 1 into 254.
  const uint8_t allBits = buffer.type == SampleType::Binary ? 1 : UINT8_MAX;
  for (int64_t y = 0; y < buffer.height; ++y) {
    for (uint8_t& byte : std::span(Bytes(buffer, y, 0), buffer.width * core::BytesPerSample(buffer.type)))
      byte ^= allBits;
  }
}

// The four transposed orientations are mirrored like their counterparts but not turned, as libtiff does it.
void MoveOriginToTopLeft(const ImageBufferInfo& buffer, Orientation stored) {
  constexpr uint32_t kCorners = 4;
  // Folds the orientations 5 to 8 onto 1 to 4: 7 gives 6 % 4 + 1 = 3, which is BottomRight.
  const Orientation corner{(static_cast<uint32_t>(stored) - 1) % kCorners + 1};
  core::VisitSampleType(buffer.type, [&]<class Sample>(Sample) {
    if (corner == Orientation::TopRight || corner == Orientation::BottomRight)
      ForEachRow<Sample>(buffer, [](std::span<Sample> row) { std::ranges::reverse(row); });
    if (corner != Orientation::BottomLeft && corner != Orientation::BottomRight)
      return;
    for (int64_t band = 0; band < buffer.bands; ++band) {
      // The middle row of an odd height stays in place: with 5 rows, 0 and 4 are swapped, then 1
      // and 3.
      for (int64_t top = 0, bottom = buffer.height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(buffer.Row<Sample>(top, band), buffer.Row<Sample>(top, band) + buffer.width,
                         buffer.Row<Sample>(bottom, band));
    }
  });
}

std::optional<SampleType> StoredSampleType(const ImageHeader& header) {
  return core::ToSampleType(header.bitsPerSample | static_cast<int64_t>(DataTypeOf(header.sampleFormat)));
}

CBufferIdHolder ReadAsStored(QLibTiffHandler& tiff, core::ObjectType kind) {
  const ImageHeader& header = tiff.header();
  const std::optional<SampleType> type = StoredSampleType(header);
  if (!type)
    return {};
  CBufferIdHolder buffer = Allocate(header, kind, header.colorSamples() == 1 ? 1 : kColorBands, *type);
  if (!buffer)
    return {};
  if (buffer->bands == 1)
    tiff.ReadMonochrome(Bytes(*buffer, 0, 0), ShapeOf(*buffer));
  else
    tiff.ReadColor(PlanesOf(*buffer), ShapeOf(*buffer));
  if (!tiff.ok())
    return {};
  // Unpacking comes first, since the two steps after it expect one whole byte for each binary
  // sample.
  if (type == SampleType::Binary)
    ForEachRow<uint8_t>(*buffer, UnpackBits);
  if (header.photometric == Photometric::MinIsWhite && !core::IsFloat(*type))
    MakeZeroBlack(*buffer);
  MoveOriginToTopLeft(*buffer, header.orientation);
  return buffer;
}

CBufferIdHolder ReadThroughColormap(QLibTiffHandler& tiff, core::ObjectType kind) {
  const CBufferIdHolder indices = ReadAsStored(tiff, kind);
  // The samples serve as array indices below, so they must be one unsigned band.
  if (!indices || indices->bands != 1 || !core::IsUnsigned(indices->type))
    return {};
  CBufferIdHolder colors = Allocate(tiff.header(), kind, kColorBands, SampleType::UInt8);
  // The colormap holds one channel after the other. With 768 values there are 256 entries, and the
  // second channel starts at 256.
  const size_t entries = tiff.GetColormap().size() / kColorBands;
  // If the allocation failed, the loop does not run and the empty holder is returned.
  for (int64_t band = 0; colors && band < kColorBands; ++band) {
    const uint16_t* const channel = &tiff.GetColormap()[band * entries];
    for (int64_t y = 0; y < colors->height; ++y) {
      const auto lookUp = [&](const auto* row) {
        std::transform(row, row + colors->width, Bytes(*colors, y, band),
                       [=](size_t i) { return channel[i]; });
      };
      if (indices->type == SampleType::UInt16)
        lookUp(indices->Row<uint16_t>(y));
      else
        lookUp(indices->Row<uint8_t>(y));
    }
  }
  return colors;
}

// libtiff converts any colour space, and sees to the orientation, but keeps only 8 bits.
CBufferIdHolder ReadThroughRgba(QLibTiffHandler& tiff, core::ObjectType kind) {
  const ImageHeader& header = tiff.header();
  // The product is formed in size_t, because that of two 32-bit sizes can exceed 32 bits: 70000 x
  // 70000 is 4.9e9.
  std::vector<uint32_t> raster(size_t{header.width} * header.length);
  tiff.ReadRgbaImage(raster, header.width, header.length);
  if (!tiff.ok())
    return {};

  const bool grey = header.colorSamples() == 1 && header.photometric != Photometric::Palette;
  // Samples of more than 8 bits cannot survive the raster, and palette indices become colours, so
  // both end up as UInt8.
  const bool keepsType = header.bitsPerSample <= 8 && header.photometric != Photometric::Palette;
  const SampleType type =
      keepsType ? StoredSampleType(header).value_or(SampleType::UInt8) : SampleType::UInt8;
  const uint8_t mask = type == SampleType::Binary ? 1 : UINT8_MAX;
  CBufferIdHolder buffer = Allocate(header, kind, grey ? 1 : kColorBands, type);
  for (int64_t band = 0; buffer && band < buffer->bands; ++band) {
    for (int64_t y = 0; y < buffer->height; ++y) {
      // libtiff packs red into the lowest byte, then green and blue. A pixel of 0xFF204080 gives
      // 0x80, 0x40 and 0x20 for bands 0 to 2.
      const uint32_t* const row = &raster[y * buffer->width];
      std::transform(row, row + buffer->width, Bytes(*buffer, y, band),
                     [=](uint32_t pixel) { return pixel >> 8 * band & mask; });
    }
  }
  return buffer;
}

}  // namespace

CBufferIdHolder ReadPixels(QLibTiffHandler& tiff, core::ObjectType kind) {
  // Must come first, as the sizes in the header determine how much the readers allocate.
  if (!tiff.HasPlausibleSize())
    return {};
  // The RGBA interface would darken the colours by their alpha, where we only drop it.
  const bool hasAlpha = tiff.header().photometric == Photometric::Rgb && tiff.header().extraSamples > 0;
  if (tiff.UseRgbaInterface() && !hasAlpha)
    return ReadThroughRgba(tiff, kind);
  // A palette image without a colormap goes on to ReadAsStored, which returns its bare indices.
  if (tiff.header().photometric == Photometric::Palette && tiff.header().hasColormap)
    return ReadThroughColormap(tiff, kind);
  return ReadAsStored(tiff, kind);
}

NewImage DescribeBuffer(const ImageBufferInfo& buffer) {
  return {.width = ShapeOf(buffer).width,
          .height = ShapeOf(buffer).height,
          .samplesPerPixel = static_cast<uint16_t>(buffer.bands),
          .bitsPerSample = static_cast<uint16_t>(core::BitDepth(buffer.type)),
          .dataType = DataType{static_cast<int64_t>(buffer.type) & Q_FLOAT}};
}

bool WritePixels(QLibTiffHandler& tiff, const ImageBufferInfo& buffer) {
  // Stays empty unless the buffer is binary. PackBits overwrites its rows, so it gets a copy and
  // the caller's image is kept. The holder must outlive the write, since source may refer to it.
  CBufferIdHolder packed;
  if (buffer.type == SampleType::Binary) {
    packed = CBufferIdHolder::Allocate(buffer.width, buffer.height, buffer.type, buffer.bands);
    if (!packed)
      return false;
    core::CopyBuffer(buffer, *packed);
    ForEachRow<uint8_t>(*packed, PackBits);
  }
  const ImageBufferInfo& source = packed ? *packed : buffer;
  const ColorPlanes planes = PlanesOf(source);
  return source.bands == 1 ? tiff.WriteMonochrome(planes[0], DataKind::Bands, ShapeOf(source))
                           : tiff.WriteColor({planes[0], planes[1], planes[2]}, ShapeOf(source));
}

}  // namespace qvl::io
