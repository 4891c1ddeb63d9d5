// An input is a choice of coding, a width, a row count and the size of a first strip; the rest is the strips.
#include <cstring>

#include "fuzzing.h"
#include "persist/imagefile/fax_codec.h"

using namespace qvl::cal::imagefile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint32_t kWidthLimit = 6000;  // enough for runs that need two make-up words
  constexpr uint32_t kRowLimit = 16;
  struct {
    uint8_t group3;
    uint8_t rows;
    uint16_t width;
    uint16_t firstStripSize;
  } head;
  if (size < sizeof head)
    return 0;
  std::memcpy(&head, data, sizeof head);

  static const FaxCodec codecs[] = {FaxCodec(FaxCoding::ModifiedHuffman), FaxCodec(FaxCoding::Group3)};
  const FaxCodec& codec = codecs[head.group3 % 2];
  const uint32_t width = head.width % kWidthLimit;
  const uint32_t stripSizes[] = {head.firstStripSize, UINT32_MAX};
  ByteTable image(width * (head.rows % kRowLimit));
  codec.Decode({data + sizeof head, size - sizeof head}, stripSizes, width, image);

  const FaxStrips strips = codec.Encode(image, width);
  ByteTable again(image.size());
  qvl::fuzz::Require(codec.Decode(strips.bytes, strips.stripSizes, width, again) && again == image,
                     "whatever was decoded survives a round trip");
  return 0;
}
