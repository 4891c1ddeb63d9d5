// What a directory says about its image, and the family's inquiries into it. Shared by both readers.
#pragma once

#include <qvl/qvl.h>

#include <cstdint>
#include <optional>

#include "persist/imagefile/tiff_format.h"

namespace qvl::cal::imagefile {

enum class DataType : int64_t { Unsigned = Q_UNSIGNED, Signed = Q_SIGNED, Float = Q_FLOAT };

struct ImageHeader {
  uint32_t width = 0;
  uint32_t length = 0;
  uint32_t bitsPerSample = 0;
  uint32_t samplesPerPixel = 1;
  uint32_t extraSamples = 0;
  uint32_t rowsPerStrip = 1;
  Compression compression = Compression::Unset;
  Photometric photometric = Photometric::Unset;
  PlanarConfiguration planarConfiguration = PlanarConfiguration::Contiguous;
  Orientation orientation = Orientation::TopLeft;
  SampleFormat sampleFormat = SampleFormat::Unset;
  ByteOrder byteOrder = ByteOrder::LittleEndian;
  bool hasColormap = false;
  double xResolution = 0;  // whole dots per inch, where the file names a unit
  double yResolution = 0;
  double pixelAspectRatio = 1;  // X resolution over Y resolution

  int64_t colorSamples() const { return int64_t{samplesPerPixel} - extraSamples; }
  bool hasSeparatePlanes() const { return planarConfiguration == PlanarConfiguration::Separate; }
  // Within one strip or tile.
  uint32_t interleavedSamples() const { return hasSeparatePlanes() ? 1 : samplesPerPixel; }
};

// How an image lies in uncompressed strips.
struct PixelLayout {
  int64_t planes;    // each has strips of its own
  int64_t rowBytes;  // within one plane
};

PixelLayout ComputePixelLayout(const ImageHeader& header);

DataType DataTypeOf(SampleFormat format);
SampleFormat SampleFormatOf(DataType type);

// Truncated to a whole number; empty for a unit that is no length.
std::optional<double> ToDotsPerInch(double resolution, ResolutionUnit unit);

enum class PixelFormat : uint32_t {
  Unknown = 0,
  Mono1 = 0x100,
  Mono8 = 0x200,
  Mono16 = 0x300,
  Mono32 = 0x400,
  Mono64 = 0x2900,
  PackedRgba1 = 0x600,
  PackedRgb5 = 0x700,
  PackedRgb8 = 0x1000,
  PackedRgba8 = 0x1100,
  Rgb1 = 0xD00,
  Rgb8 = 0x800,
  Rgb16 = 0xB00,
  Rgb32 = 0xC00,
  Rgb64 = 0x1400,
};
enum class PlanarFlag : uint32_t { Packed = 0x20000, Planar = 0x40000 };
enum class OrientationFlag : uint32_t { BottomUp = 0x10000, TopDown = 0x4000000 };

PixelFormat GetPixelFormatCode(const ImageHeader& header);
PlanarFlag GetPlanarFlag(const ImageHeader& header);
OrientationFlag GetOrientationFlag(const ImageHeader& header);
uint32_t GetImageFormatFlags(const ImageHeader& header);  // the three together

enum class Inquiry : int64_t {
  Bands = 1005,
  BitDepth = 1007,
  SampleType = 1008,
  Attribute = 1013,
  Sign = 1014,
  FileFormat = 1015,
  XResolution = 1062,
  YResolution = 1063,
  ByteOrder = 1064,
  HasCalibration = 1400,
  HasContextStream = 1401,
  Width = 1536,
  Length = 1537,
  Compression = 5045,
  HasColormap = 6000,
  PixelAspectRatio = 6001,
  Reserved = 6002,
  DirectoryCount = 6003,
  FormatFlags = 7701,
  CanDecompress = 7702,
  ColormapBands = 0x403ED,
  ColormapEntries = 0x40600,
  // The parameters of the private block's attribute.
  Parameter1 = 52,
  Parameter2 = 50,
  Parameter3 = 8192,
  Parameter4 = 53,
  Parameter5 = 54,
  Parameter6 = 55,
  Parameter7 = 56,
  Parameter8 = 108,
  Parameter9 = 57,
  Parameter10 = 1046,
  Parameter11 = 122,
};

// What an inquiry gives when the file has nothing to say to it.
double UnansweredInquiry(Inquiry inquiry);

// Empty for the inquiries that the header does not answer.
std::optional<double> InquireHeader(const ImageHeader& header, Inquiry inquiry);

}  // namespace qvl::cal::imagefile
