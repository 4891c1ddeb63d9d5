/*
 * Turns picture files into 8-bit images of three bands and writes images back as PNG. ReadPicture
 * tries stb first and falls back to libtiff, whose open file ReadTiff examines. From there, most
 * 16-bit unsigned files take a detour through the library's own import, to be scaled by their
 * brightest sample, and the rest are decoded by libtiff. Each route ends in MakeColourImage, and
 * the caller owns the image it gets.
 */
#include "pictures.h"

#include <qvl/qvlio.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kColourBands = 3;

// Sample must have the size of the image's own samples, since QbufRead fills the vector through a
// bare pointer: 16 bits for a deep TIFF, 8 bits for WritePng.
template <class Sample>
std::vector<Sample> ReadSamples(QVL_ID image, const QbufShape& shape) {
  std::vector<Sample> samples(shape.width * shape.height * shape.bands);
  QbufRead(image, samples.data());
  return samples;
}

// Expects width * height * 3 bytes with the bands interleaved. The caller keeps the samples and
// owns the new image.
QVL_ID MakeColourImage(int64_t width, int64_t height, const uint8_t* samples) {
  const QVL_ID image = QbufCreate(Q_IMAGE, width, height, kColourBands, 8 + Q_UNSIGNED);
  if (image != Q_NULL)
    QbufWrite(image, samples);
  return image;
}

// A camera's 10 or 12 bits often come in 16-bit samples, so the brightest sample is made white.
QVL_ID ReadDeepTiff(const char* path) {
  const QVL_ID image = QbufImport(path, Q_DEFAULT);
  if (image == Q_NULL)
    return Q_NULL;
  QbufShape shape;
  QbufDescribe(image, &shape);
  const std::vector<uint16_t> samples = ReadSamples<uint16_t>(image, shape);
  QvlFree(image);
  // At least 1, so that an entirely black picture does not divide by zero.
  const int brightest = std::max<int>(std::ranges::max(samples), 1);
  std::vector<uint8_t> colour;
  // A grey sample is repeated 3 / 1 = 3 times, a colour sample is added 3 / 3 = 1 time. With a
  // brightest sample of 4095, 2048 becomes 2048 * 255 / 4095 = 127.
  for (const uint16_t sample : samples)
    colour.insert(colour.end(), kColourBands / shape.bands, sample * UINT8_MAX / brightest);
  return MakeColourImage(shape.width, shape.height, colour.data());
}

const char* DescribeSamples(uint16_t format) {
  switch (format) {
    case SAMPLEFORMAT_IEEEFP: return "floating-point";
    case SAMPLEFORMAT_INT: return "signed";
    case SAMPLEFORMAT_UINT: return "unsigned";
    default: return "unusual";
  }
}

// libtiff knows more compressions than QbufImport does. The file is a TIFF file.
QVL_ID ReadTiff(TIFF* file, const char* path) {
  // A tag that the file lacks leaves its variable untouched, so these starting values serve as
  // defaults.
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, compression = 0, format = SAMPLEFORMAT_UINT;
  TIFFGetField(file, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(file, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(file, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(file, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(file, TIFFTAG_SAMPLEFORMAT, &format);
  if (bits == 16 && format == SAMPLEFORMAT_UINT && compression != COMPRESSION_ADOBE_DEFLATE)
    return ReadDeepTiff(path);

  // Widened before multiplying, because 70000 * 70000 pixels would overflow 32 bits.
  std::vector<uint32_t> pixels(size_t{width} * height);
  // The format is tested first, so other sample formats are never decoded. Top-left orientation
  // puts the first row at the top, where libtiff's plain RGBA call would start at the bottom.
  if (format != SAMPLEFORMAT_UINT ||
      TIFFReadRGBAImageOriented(file, width, height, pixels.data(), ORIENTATION_TOPLEFT, 1) == 0) {
    std::fprintf(
        stderr,
        "Cannot read %s: it is a TIFF file of a kind that this program cannot read, with %d-bit %s samples.\n",
        path, bits, DescribeSamples(format));
    return Q_NULL;
  }
  std::vector<uint8_t> colour;
  for (const uint32_t pixel : pixels) {
    // Alpha is dropped, as the image has three bands.
    for (const uint8_t sample : {TIFFGetR(pixel), TIFFGetG(pixel), TIFFGetB(pixel)})
      colour.push_back(sample);
  }
  return MakeColourImage(width, height, colour.data());
}

}  // namespace

QVL_ID ReadPicture(const char* path) {
  // Opened just to learn why a file cannot be opened; the decoders' failures can then be put down
  // to its contents.
  if (FILE* const file = std::fopen(path, "rb"); file != nullptr) {
    std::fclose(file);
  } else {
    std::fprintf(stderr, "Cannot open %s: %s.\n", path, std::strerror(errno));
    return Q_NULL;
  }

  int width = 0, height = 0;
  uint8_t* const samples = stbi_load(path, &width, &height, nullptr, kColourBands);
  if (samples != nullptr) {
    const QVL_ID image = MakeColourImage(width, height, samples);
    stbi_image_free(samples);
    return image;
  }
  // libtiff would explain a refusal in its own terms, which are about the file's tags rather than the
  // picture.
  TIFFSetErrorHandler(nullptr);
  // Both handlers are global to the process and stay off afterwards.
  TIFFSetWarningHandler(nullptr);
  const std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(path, "r"), TIFFClose);
  if (!tiff) {
    std::fprintf(stderr, "Cannot read %s: it is not a PNG, JPEG or TIFF picture.\n", path);
    return Q_NULL;
  }
  return ReadTiff(tiff.get(), path);
}

bool WritePng(const char* path, QVL_ID image) {
  QbufShape shape;
  QbufDescribe(image, &shape);
  const std::vector<uint8_t> samples = ReadSamples<uint8_t>(image, shape);
  // A stride of 0 tells stb that the rows are tightly packed.
  const bool written = stbi_write_png(path, static_cast<int>(shape.width), static_cast<int>(shape.height),
                                      static_cast<int>(shape.bands), samples.data(), 0) != 0;
  std::printf(written ? "Wrote %s\n" : "Could not write %s\n", path);
  return written;
}
