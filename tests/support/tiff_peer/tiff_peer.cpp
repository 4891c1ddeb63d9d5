/*
 * Turns Samples into TIFF files and back through libtiff, one number for each sample. Put and Get
 * do the packing for every layout, so the file's rows, the planes and the interleaved bytes share
 * one bit order, which Planes then reverses. When writing, the tags are set before any pixels,
 * because libtiff derives the sizes of strips and tiles from them.
 */
#include "support/tiff_peer/tiff_peer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "support/scene.h"

namespace qvl::test {
namespace {

using Handle = std::unique_ptr<TIFF, decltype(&TIFFClose)>;

// The handler is global, so warnings stay off for the whole process. A failed open gives a null
// handle, for which unique_ptr skips TIFFClose.
Handle Open(const std::filesystem::path& path, const char* mode) {
  TIFFSetWarningHandler(nullptr);
  return {TIFFOpen(path.c_str(), mode), TIFFClose};
}

// In a row as libtiff has it: the machine's byte order, and the first of eight bits highest.
void Put(uint8_t* row, int64_t index, uint16_t bits, uint64_t value) {
  // Single bits are ORed in, so the row must start zeroed. Index 10 goes to byte 1, shifted by 5.
  // Wider samples copy the leading bytes of `value`, which are its low ones on a little-endian
  // machine.
  if (bits == 1)
    row[index / 8] |= value << (7 - index % 8);
  else
    std::memcpy(row + index * bits / 8, &value, bits / 8);
}

uint64_t Get(const uint8_t* row, int64_t index, uint16_t bits) {
  uint64_t value = 0;
  if (bits == 1)
    return row[index / 8] >> (7 - index % 8) & 1;
  std::memcpy(&value, row + index * bits / 8, bits / 8);
  return value;
}

void SetTags(TIFF* tiff, const Samples& samples, const TiffStorage& storage) {
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, samples.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, samples.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, samples.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples.channels);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, storage.compression);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, samples.channels < 3 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, storage.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  // An even count, 2 or 4, is one more than grey or RGB accounts for, so the last channel is
  // declared as extra.
  if (const uint16_t extra = EXTRASAMPLE_UNSPECIFIED; samples.channels % 2 == 0)
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
  if (storage.tileSize != 0) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, storage.tileSize);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, storage.tileSize);
  } else if (storage.rowsPerStrip != 0) {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, storage.rowsPerStrip);
  }
  // Runs last, so it can override the tags above, yet still before any pixel is written.
  if (storage.moreTags)
    storage.moreTags(tiff);
}

}  // namespace

Samples Samples::Random(uint32_t width, uint32_t height, uint16_t channels, uint16_t bits) {
  // The seed depends on the shape alone, so equal shapes get equal values in every run. The shift
  // keeps the top bits: 16 bits shift by 48 and give 0 to 65535. `bits` must be from 1 to 64.
  RandomSource random(width + height + channels + bits);
  Samples samples{width, height, channels, bits, std::vector<uint64_t>(width * height * channels)};
  std::ranges::generate(samples.values, [&] { return random.Bits() >> (64 - bits); });
  return samples;
}

Samples Samples::FirstChannels(uint16_t count) const {
  Samples kept{width, height, count, bits};
  // The index modulo `channels` is the sample's channel: of four channels with `count` 3, indices
  // 3, 7, 11 and so on are dropped. `count` must not exceed `channels`.
  for (size_t i = 0; i < values.size(); ++i) {
    if (i % channels < count)
      kept.values.push_back(values[i]);
  }
  return kept;
}

Bytes Samples::Planes(int64_t pitch) const {
  Bytes planes(channels * height * pitch);
  for (uint16_t channel = 0; channel < channels; ++channel) {
    for (uint32_t y = 0; y < height; ++y) {
      // Put fills a byte from its highest bit, so x ^ 7 mirrors the position within the same byte:
      // x = 10 becomes 13, which is bit 2 of byte 1.
      for (uint32_t x = 0; x < width; ++x)
        Put(&planes[(channel * height + y) * pitch], bits == 1 ? x ^ 7 : x, bits, At(x, y, channel));
    }
  }
  return planes;
}

Bytes Samples::Interleaved() const {
  const uint16_t storedBits = std::max<uint16_t>(bits, 8);
  Bytes bytes(values.size() * storedBits / 8);
  for (size_t i = 0; i < values.size(); ++i)
    Put(bytes.data(), i, storedBits, values[i]);
  return bytes;
}

std::ostream& operator<<(std::ostream& out, const Samples& samples) {
  return out << samples.width << " x " << samples.height << " x " << samples.channels << ", " << samples.bits
             << " bits";
}

void WriteWithLibTiff(const std::filesystem::path& path, const Samples& samples, const TiffStorage& storage) {
  const Handle tiff = Open(path, storage.mode);
  SetTags(tiff.get(), samples, storage);
  const bool tiled = storage.tileSize != 0;
  const uint32_t chunkWidth = tiled ? storage.tileSize : samples.width;
  const uint32_t chunkHeight = tiled ? storage.tileSize : 1;
  const uint16_t interleaved = storage.separate ? 1 : samples.channels;
  // Rounded up to whole bytes: ten 1-bit samples take 2.
  const int64_t rowBytes = (chunkWidth * interleaved * samples.bits + 7) / 8;

  const auto writeChunk = [&](uint32_t left, uint32_t top, uint16_t plane) {
    // A new chunk each time, since Put only adds bits. Tiles at the right and bottom edges are
    // partly filled: with a width of 40 and tiles of 16, the third starts at 32 and uses 8
    // columns.
    Bytes chunk(rowBytes * chunkHeight);
    for (uint32_t y = top; y < std::min(top + chunkHeight, samples.height); ++y) {
      for (uint32_t i = 0; i < std::min(chunkWidth, samples.width - left) * interleaved; ++i)
        Put(&chunk[(y - top) * rowBytes], i, samples.bits,
            samples.At(left + i / interleaved, y, plane + i % interleaved));
    }
    if ((tiled ? TIFFWriteTile(tiff.get(), chunk.data(), left, top, 0, plane)
               : TIFFWriteScanline(tiff.get(), chunk.data(), top, plane)) < 0)
      throw std::runtime_error("libtiff cannot write the image");
  };
  // Interleaved samples make one pass, as the step equals the channel count; separate planes make
  // one pass each. Rows go in ascending order, which compressed scanlines need.
  for (uint16_t plane = 0; plane < samples.channels; plane += interleaved) {
    for (uint32_t top = 0; top < samples.height; top += chunkHeight) {
      for (uint32_t left = 0; left < samples.width; left += chunkWidth)
        writeChunk(left, top, plane);
    }
  }
}

Samples ReadWithLibTiff(const std::filesystem::path& path, uint16_t directory) {
  const Handle tiff = Open(path, "r");
  if (!tiff || !TIFFSetDirectory(tiff.get(), directory))
    return {};
  Samples samples;
  uint16_t planar = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &samples.width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &samples.height);
  TIFFGetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples.channels);
  TIFFGetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, &samples.bits);
  // The defaulted getter answers "contiguous" when the file lacks the tag.
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
  samples.values.resize(samples.width * samples.height * samples.channels);

  const uint16_t interleaved = planar == PLANARCONFIG_SEPARATE ? 1 : samples.channels;
  Bytes row(TIFFScanlineSize(tiff.get()));
  for (uint16_t plane = 0; plane < samples.channels; plane += interleaved) {
    for (uint32_t y = 0; y < samples.height; ++y) {
      // One bad row discards all that was read, so a caller never gets a half-filled image.
      if (TIFFReadScanline(tiff.get(), row.data(), y, plane) < 0)
        return {};
      for (uint32_t i = 0; i < samples.width * interleaved; ++i)
        samples.At(i / interleaved, y, plane + i % interleaved) = Get(row.data(), i, samples.bits);
    }
  }
  return samples;
}

}  // namespace qvl::test
