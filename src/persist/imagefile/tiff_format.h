// The vocabulary of TIFF 6.0, and the status codes that both of our readers use.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qvl::cal::imagefile {

using ByteTable = std::vector<uint8_t>;

// The numbers are those stored in the file: FindByteValue compares an entry's first two bytes with
// them directly, so none may be renumbered.
enum class Tag : uint16_t {
  NewSubfileType = 254,
  ImageWidth = 256,
  ImageLength = 257,
  BitsPerSample = 258,
  Compression = 259,
  PhotometricInterpretation = 262,
  FillOrder = 266,
  StripOffsets = 273,
  Orientation = 274,
  SamplesPerPixel = 277,
  RowsPerStrip = 278,
  StripByteCounts = 279,
  XResolution = 282,
  YResolution = 283,
  PlanarConfiguration = 284,
  T4Options = 292,
  ResolutionUnit = 296,
  Software = 305,
  ColorMap = 320,
  SampleFormat = 339,
};

enum class FieldType : uint16_t {
  Byte = 1,
  Ascii = 2,
  Short = 3,
  Long = 4,
  Rational = 5,
  SignedByte = 6,
  Undefined = 7,
  SignedShort = 8,
  SignedLong = 9,
  SignedRational = 10,
  Float = 11,
  Double = 12,
};

// Stored codes are unsigned, so -1 can stand for a missing value without colliding with one.
enum class Compression : int64_t {
  Unset = -1,
  None = 1,
  ModifiedHuffman = 2,
  Group3 = 3,
  Group4 = 4,
  Lzw = 5,
  OldJpeg = 6,
  Jpeg = 7,
  AdobeDeflate = 8,
  Next = 32766,
  WordAlignedHuffman = 32771,
  PackBits = 32773,
  ThunderScan = 32809,
  It8Padded = 32895,
  PixarLog = 32909,
  Deflate = 32946,
  LogLuv = 34676,
};

enum class Photometric : int32_t {
  Unset = -1,
  MinIsWhite = 0,
  MinIsBlack = 1,
  Rgb = 2,
  Palette = 3,
  LogL = 32844
};
enum class PlanarConfiguration : uint32_t { Contiguous = 1, Separate = 2 };
enum class SampleFormat : int64_t { Unset = -1, Unsigned = 1, Signed = 2, Float = 3 };
// Unset is 0 here, not -1 as in the enumerations above, because the underlying type is unsigned.
enum class ResolutionUnit : uint32_t { Unset = 0, Inch = 2, Centimetre = 3 };
enum class ByteOrder : int64_t { LittleEndian = 0x200, BigEndian = 0x80000 };

// The corner at which the first stored pixel lies.
enum class Orientation : uint32_t { TopLeft = 1, TopRight = 2, BottomRight = 3, BottomLeft = 4 };

enum class OpenMode { Write = 1, Append = 2, Read = 3 };

// The numbers leave gaps at 20 and 23, so a status cannot index a dense table or be checked by its
// range alone.
enum class Status : int32_t {
  Ok = 0,
  CannotOpen = 1,
  CloseFailed = 2,
  SeekFailed = 3,
  ReadFailed = 4,
  WriteFailed = 5,
  OutOfMemory = 6,
  NoStripOffsets = 7,
  BigEndian = 8,
  NotTiff = 9,
  UnsupportedBitDepth = 10,
  UndecodableCompression = 11,  // of the family's reader
  UnsupportedPhotometric = 12,
  UnsupportedPlanarConfiguration = 13,
  TooManySamples = 14,
  MixedBitDepths = 15,
  NoSuchDirectory = 16,
  SizeMismatch = 17,
  UnknownField = 18,
  TooManySkippedRanges = 19,
  UnsupportedFillOrder = 21,
  UnsupportedFaxOptions = 22,
  UnsupportedCompression = 24,  // of the libtiff adapter
  UnsupportedLayout = 25,
  TileReadFailed = 26,
  StripReadFailed = 27,
  StripWriteFailed = 28,
  FileTooLarge = 29,
};

inline constexpr uint32_t kMaximumSamplesPerPixel = 8;

// One-bit pixels are refused only with exactly two samples: (1, 2) is false, while (1, 1), (1, 3)
// and (16, 2) are true. Depths between the listed ones, such as 4 or 12, are refused for any
// sample count.
constexpr bool IsSupportedBitDepth(uint32_t bits, uint32_t samplesPerPixel = 1) {
  return (bits == 1 && samplesPerPixel != 2) || bits == 8 || bits == 16 || bits == 32 || bits == 64;
}

// Rounds up to whole bytes, as a partly filled last byte still takes its place: 0 bits need 0
// bytes, 1 and 8 need 1, and 9 need (9 + 7) / 8 = 2.
constexpr int64_t BytesForBits(int64_t bits) { return (bits + 7) / 8; }

// A TIFF keeps the first of eight 1-bit pixels in a byte's highest bit, the family in its lowest.
inline constexpr std::array<uint8_t, 256> BitReversalTable = [] {
  std::array<uint8_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    // Bit n moves to bit 7 - n, so 0x01 becomes 0x80, and 0x06 (bits 1 and 2) becomes 0x60 (bits 6
    // and 5). Reversing twice gives the first byte back, so one table serves both directions of
    // conversion.
    for (int bit = 0; bit < 8; ++bit)
      table[byte] |= (byte >> bit & 1) << (7 - bit);
  }
  return table;
}();

}  // namespace qvl::cal::imagefile
