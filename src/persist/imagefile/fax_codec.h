// One-dimensional CCITT run-length coding of bilevel images, as TIFF's compressions 2 and 3 use it. A pixel
// is a byte: 0 is white, and anything else is black.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "persist/imagefile/fax_code_words.h"
#include "persist/imagefile/tiff_format.h"

namespace qvl::cal::imagefile {

enum class FaxCoding {
  ModifiedHuffman,  // every row starts on a byte boundary
  Group3,           // an end-of-line word starts every strip and follows every row
};

struct FaxStrips {
  ByteTable bytes;  // the strips, one after the other
  std::vector<uint32_t> stripSizes;
  uint32_t rowsPerStrip = 0;
};

class FaxCodec {
 public:
  explicit FaxCodec(FaxCoding coding);

  // `image` holds whole rows of `width` pixels. With 0 rows per strip, a strip gets as many rows as bring
  // the first one to 8 KiB.
  FaxStrips Encode(std::span<const uint8_t> image, uint32_t width, uint32_t rowsPerStrip = 0) const;

  // Fills the rows of `image` with 0 and 255; a run is cut at the end of its row. False when an invalid word
  // or the end of the data comes before the last row is complete; what was decoded until then stays.
  bool Decode(std::span<const uint8_t> strips, std::span<const uint32_t> stripSizes, uint32_t width,
              std::span<uint8_t> image) const;

 private:
  // The terminating and the make-up words of one colour are free of common prefixes, and so share a tree.
  class DecodingTree {
   public:
    enum class Kind : uint8_t { Inner, Terminating, MakeUp, EndOfLine };
    struct Node {
      std::array<uint16_t, 2> child{};  // by the next bit; the root, 0, stands for none
      Kind kind = Kind::Inner;
      uint16_t runLength = 0;
    };

    explicit DecodingTree(const RunCodeWords& words);
    const Node& root() const { return nodes_.front(); }
    const Node* Step(const Node& node, bool bit) const;  // null where no word goes on

   private:
    uint16_t Add(CodeWord word, Kind kind, int64_t runLength);

    std::vector<Node> nodes_;
  };

  // Takes the rows that it completes off the front of `rows`. False at an invalid word.
  bool DecodeStrip(std::span<const uint8_t> strip, uint32_t width, std::span<uint8_t>& rows) const;

  FaxCoding coding_;
  DecodingTree whiteTree_;
  DecodingTree blackTree_;
};

}  // namespace qvl::cal::imagefile
