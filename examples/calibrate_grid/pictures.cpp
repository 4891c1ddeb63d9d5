#include "pictures.h"

#include <qvl/qvlio.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kColourBands = 3;

template <class Sample>
std::vector<Sample> ReadSamples(QVL_ID image, const QbufShape& shape) {
  std::vector<Sample> samples(shape.width * shape.height * shape.bands);
  QbufRead(image, samples.data());
  return samples;
}

QVL_ID MakeColourImage(int64_t width, int64_t height, const uint8_t* samples) {
  const QVL_ID image = QbufCreate(Q_IMAGE, width, height, kColourBands, 8 + Q_UNSIGNED);
  if (image != Q_NULL)
    QbufWrite(image, samples);
  return image;
}

// The brightest sample becomes white.
template <class Sample>
QVL_ID StretchToColour(QVL_ID image, const QbufShape& shape) {
  const std::vector<Sample> samples = ReadSamples<Sample>(image, shape);
  const int brightest = std::max<int>(std::ranges::max(samples), 1);
  std::vector<uint8_t> colour;
  for (const Sample sample : samples)
    colour.insert(colour.end(), kColourBands / shape.bands, sample * UINT8_MAX / brightest);
  return MakeColourImage(shape.width, shape.height, colour.data());
}

QVL_ID ReadTiff(const char* path) {
  const QVL_ID image = QbufImport(path, Q_DEFAULT);
  if (image == Q_NULL)
    return Q_NULL;
  QbufShape shape;
  QbufDescribe(image, &shape);
  QVL_ID colour = Q_NULL;
  if (shape.type == 8 + Q_UNSIGNED || shape.type == 1 + Q_UNSIGNED)
    colour = StretchToColour<uint8_t>(image, shape);
  else if (shape.type == 16 + Q_UNSIGNED)
    colour = StretchToColour<uint16_t>(image, shape);
  else
    std::fprintf(stderr, "%s must hold unsigned samples of at most 16 bits.\n", path);
  QvlFree(image);
  return colour;
}

}  // namespace

QVL_ID ReadPicture(const char* path) {
  int width = 0, height = 0;
  uint8_t* const samples = stbi_load(path, &width, &height, nullptr, kColourBands);
  if (samples == nullptr)
    return ReadTiff(path);
  const QVL_ID image = MakeColourImage(width, height, samples);
  stbi_image_free(samples);
  return image;
}

bool WritePng(const char* path, QVL_ID image) {
  QbufShape shape;
  QbufDescribe(image, &shape);
  const std::vector<uint8_t> samples = ReadSamples<uint8_t>(image, shape);
  const bool written = stbi_write_png(path, static_cast<int>(shape.width), static_cast<int>(shape.height),
                                      static_cast<int>(shape.bands), samples.data(), 0) != 0;
  std::printf(written ? "Wrote %s\n" : "Could not write %s\n", path);
  return written;
}
