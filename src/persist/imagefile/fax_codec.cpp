/*
 * Turns rows of pixels into run-length code words and back. Encoding walks each row run by run and
 * hands the words to a bit writer, which appends to the one byte table that all strips share.
 * Decoding sends the bits one at a time through the prefix tree of the colour that is due, and a
 * finished run switches to the other tree. The trees are built once, by the constructor, and are
 * only read after that.
 */
#include "persist/imagefile/fax_codec.h"

#include <algorithm>
#include <utility>

namespace qvl::cal::imagefile {
namespace {

constexpr uint8_t kWhite = 0;
constexpr uint8_t kBlack = 255;
constexpr int64_t kMakeUpStep = 64;
constexpr int64_t kLongestMakeUp = 2560;
constexpr size_t kPreferredStripSize = 8192;
constexpr uint8_t kFirstBit = 0x80;

// The run has to be at least 64 long, as a shorter one would wrap the unsigned index. The length
// is rounded down to a multiple of 64: 200 gives index 2, the word for 192, and the terminating
// word covers the other 8.
CodeWord MakeUpWord(const RunCodeWords& words, int64_t runLength) {
  const size_t index = runLength / kMakeUpStep - 1;
  return index < words.makeUp.size() ? words.makeUp[index]
                                     : kExtendedMakeUpWords[index - words.makeUp.size()];
}

class BitWriter {
 public:
  explicit BitWriter(ByteTable& bytes) : bytes_(bytes) {}

  void Put(CodeWord word) {
    for (const char bit : word) {
      // A byte is appended only when there is a bit to go into it, so a word that ends on a byte
      // boundary leaves no empty byte behind.
      if (nextBit_ == 0) {
        bytes_.push_back(0);
        nextBit_ = kFirstBit;
      }
      if (bit == '1')
        bytes_.back() |= nextBit_;
      nextBit_ >>= 1;
    }
  }

  // The unused bits stay zero, as they were pushed. A second call in a row changes nothing, which
  // Encode relies on at the end of a strip.
  void CompleteByte() { nextBit_ = 0; }

 private:
  ByteTable& bytes_;
  uint8_t nextBit_ = 0;
};

void EncodeRun(BitWriter& writer, const RunCodeWords& words, int64_t length) {
  // Exactly 2560 is left to the next step. A run of 5200 takes two words for 2560 here, then one
  // for 64 and the terminating word for 16.
  for (; length > kLongestMakeUp; length -= kLongestMakeUp)
    writer.Put(MakeUpWord(words, kLongestMakeUp));
  if (length >= kMakeUpStep)
    writer.Put(MakeUpWord(words, length));
  // Needed even when nothing is left, because the decoder changes colour only at a terminating
  // word: a run of 128 ends in the word for 0.
  writer.Put(words.terminating[length % kMakeUpStep]);
}

// Runs alternate, and the first is white even if it is empty.
void EncodeRow(BitWriter& writer, std::span<const uint8_t> row) {
  bool black = false;
  for (auto start = row.begin(); start != row.end(); black = !black) {
    const auto end =
        std::find_if(start, row.end(), [=](uint8_t pixel) { return (pixel != kWhite) != black; });
    EncodeRun(writer, black ? kBlackCodeWords : kWhiteCodeWords, end - start);
    start = end;
  }
}

}  // namespace

FaxCodec::DecodingTree::DecodingTree(const RunCodeWords& words) : nodes_(1) {
  for (int64_t length = 0; length < kMakeUpStep; ++length)
    Add(words.terminating[length], Kind::Terminating, length);
  for (int64_t length = kMakeUpStep; length <= kLongestMakeUp; length += kMakeUpStep)
    Add(MakeUpWord(words, length), Kind::MakeUp, length);
  Add(kEndOfLineWord, Kind::EndOfLine, 0);

  // Any number of fill zeros may come before an end of line.
  const uint16_t lastZero = Add(kEndOfLineWord.substr(0, kEndOfLineWord.size() - 1), Kind::Inner, 0);
  nodes_[lastZero].child[0] = lastZero;
}

// The digits lead down from the root, and missing nodes are appended on the way. Links are
// indices, since a growing vector moves its nodes.
uint16_t FaxCodec::DecodingTree::Add(CodeWord word, Kind kind, int64_t runLength) {
  uint16_t index = 0;
  for (const char digit : word) {
    const bool bit = digit == '1';
    if (nodes_[index].child[bit] == 0) {
      nodes_[index].child[bit] = nodes_.size();
      nodes_.emplace_back();
    }
    index = nodes_[index].child[bit];
  }
  nodes_[index].kind = kind;
  nodes_[index].runLength = runLength;
  return index;
}

const FaxCodec::DecodingTree::Node* FaxCodec::DecodingTree::Step(const Node& node, bool bit) const {
  return node.child[bit] == 0 ? nullptr : &nodes_[node.child[bit]];
}

FaxCodec::FaxCodec(FaxCoding coding)
    : coding_(coding), whiteTree_(kWhiteCodeWords), blackTree_(kBlackCodeWords) {}

FaxStrips FaxCodec::Encode(std::span<const uint8_t> image, uint32_t width, uint32_t rowsPerStrip) const {
  FaxStrips strips = {.rowsPerStrip = rowsPerStrip};
  BitWriter writer(strips.bytes);
  const size_t rows = width == 0 ? 0 : image.size() / width;
  size_t stripStart = 0;
  for (size_t y = 0; y < rows; ++y) {
    if (coding_ == FaxCoding::Group3 && strips.bytes.size() == stripStart)
      writer.Put(kEndOfLineWord);
    EncodeRow(writer, image.subspan(y * width, width));
    if (coding_ == FaxCoding::Group3)
      writer.Put(kEndOfLineWord);
    else
      writer.CompleteByte();

    const size_t rowsDone = y + 1;
    // The first strip sets the size of all: with 100 bytes for each row, 82 rows make 8200 bytes,
    // and 82 becomes the number that the next test uses at once to end the strip. The last strip
    // may have fewer rows.
    if (strips.rowsPerStrip == 0 && (strips.bytes.size() >= kPreferredStripSize || rowsDone == rows))
      strips.rowsPerStrip = rowsDone;
    if (rowsDone == rows || (strips.rowsPerStrip != 0 && rowsDone % strips.rowsPerStrip == 0)) {
      writer.CompleteByte();
      strips.stripSizes.push_back(strips.bytes.size() - stripStart);
      stripStart = strips.bytes.size();
    }
  }
  return strips;
}

bool FaxCodec::Decode(std::span<const uint8_t> strips, std::span<const uint32_t> stripSizes, uint32_t width,
                      std::span<uint8_t> image) const {
  if (width == 0)
    return image.empty();
  std::span<uint8_t> rows = image.first(image.size() / width * width);
  for (const uint32_t stripSize : stripSizes) {
    const std::span<const uint8_t> strip = strips.first(std::min<size_t>(stripSize, strips.size()));
    if (!DecodeStrip(strip, width, rows))
      return false;
    strips = strips.subspan(strip.size());
  }
  return rows.empty();
}

// A row has to be complete within its strip. What is left of a word, a run or a row at the end is
// dropped, and the next strip starts the same row again.
bool FaxCodec::DecodeStrip(std::span<const uint8_t> strip, uint32_t width, std::span<uint8_t>& rows) const {
  using Kind = DecodingTree::Kind;
  int64_t x = 0;
  int64_t runLength = 0;
  const DecodingTree* tree = &whiteTree_;
  const DecodingTree::Node* node = &tree->root();
  for (size_t bit = 0; bit < strip.size() * 8 && !rows.empty(); ++bit) {
    node = tree->Step(*node, strip[bit / 8] & (kFirstBit >> bit % 8));
    if (node == nullptr)
      return false;
    if (node->kind == Kind::Inner)
      continue;

    // Make-up lengths add up until a terminating word, and the sum never passes the end of the
    // row. With 10 pixels left, 64 and then 5 give 10 both times.
    runLength = std::min(runLength + node->runLength, width - x);
    if (node->kind == Kind::Terminating) {
      std::fill_n(rows.begin() + x, runLength, tree == &whiteTree_ ? kWhite : kBlack);
      x += std::exchange(runLength, 0);
      tree = tree == &whiteTree_ ? &blackTree_ : &whiteTree_;
    }
    if (x == width) {
      rows = rows.subspan(width);
      if (coding_ == FaxCoding::ModifiedHuffman)
        bit |= 7;  // the last bit of this byte
    }
    // After a complete row an end of line finds x at 0 already. In the middle of a row it drops
    // the pending run and starts that row over, in white.
    if (x == width || node->kind == Kind::EndOfLine) {
      x = runLength = 0;
      tree = &whiteTree_;
    }
    node = &tree->root();
  }
  return true;
}

}  // namespace qvl::cal::imagefile
