// Apart from the renderer, which needs nothing of the library.

#include "support/scene_image.h"

namespace qvl::test {
namespace {

// Repeats each sample once per band, side by side: with 3 bands, sample 2 fills elements 6 to 8.
// Sample must match the buffer's depth, since QbufWrite gets only a pointer.
template <typename Sample>
void WriteToEveryBand(QVL_ID buffer, const std::vector<Sample>& samples, int bands) {
  std::vector<Sample> interleaved(samples.size() * bands);
  for (size_t i = 0; i < samples.size(); ++i)
    for (int band = 0; band < bands; ++band)
      interleaved[i * bands + band] = samples[i];
  QbufWrite(buffer, interleaved.data());
}

}  // namespace

// The buffer is not freed here; that is left to the caller.
QVL_ID SceneImage::ToBuffer(int bits, int bands) const {
  const QVL_ID buffer = QbufCreate(Q_IMAGE, width, height, bands, bits + Q_UNSIGNED);
  if (bits == 8)
    WriteToEveryBand(buffer, Bytes(), bands);
  else
    WriteToEveryBand(buffer, Words(), bands);
  return buffer;
}

}  // namespace qvl::test
