#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "persist/imagefile/image_header.h"
#include "persist/imagefile/private_block.h"
#include "persist/imagefile/tiff_structure.h"
#include "platform/os/file_replacement.h"

struct tiff;

namespace qvl::cal::imagefile {

class TiffMemoryStream;

// The extent of the caller's pixels. Samples have the file's own size; a row of 1-bit samples is packed,
// with its first pixel in the lowest bit.
struct PlaneShape {
  uint32_t width = 0;
  uint32_t height = 0;
  int64_t pitch = 0;  // in bytes
};

using ColorPlanes = std::array<uint8_t*, 3>;  // red, green, blue
using ConstColorPlanes = std::array<const uint8_t*, 3>;

struct NewImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t samplesPerPixel = 1;
  uint16_t bitsPerSample = 8;
  Compression compression = Compression::None;
  PlanarConfiguration planarConfiguration = PlanarConfiguration::Contiguous;
  DataType dataType = DataType::Unsigned;
  uint32_t xResolution = 0;  // dots per inch; written only when neither is 0
  uint32_t yResolution = 0;
};

enum class DataKind { Bands = 3 };  // all rows of the first sample, then all of the next

enum class ReadStart { Begun = 0, AlreadyFailed = -1 };

struct AdapterOptions {
  OpenMode mode = OpenMode::Read;
  ByteOrder byteOrder = ByteOrder::LittleEndian;  // of a new file
  bool largeFile = false;                         // make it a BigTIFF
  std::optional<int32_t> rgbaSetting;             // in place of the registry's "UseLibTiffRGBA"
};

// The family's adapter around libtiff.
//
//   reading: construct, ReadImageHeader, then inquire or read
//   writing: construct, WriteImageHeader, WritePrivateHeader if wanted, write the pixels, Close
//
// A failure, libtiff's own or a lack of memory included, is kept in status(). A write is true when the status
// is still Ok; a transfer does nothing once it is not. Adapters share nothing, so each may be used on a
// thread of its own.
class QLibTiffHandler {
 public:
  explicit QLibTiffHandler(const std::filesystem::path& path, const AdapterOptions& options = {});
  // For a memory stream, which is opened next and must outlive the adapter.
  explicit QLibTiffHandler(const AdapterOptions& options);
  ~QLibTiffHandler();
  QLibTiffHandler(const QLibTiffHandler&) = delete;
  QLibTiffHandler& operator=(const QLibTiffHandler&) = delete;

  Status OpenInputMemoryStream(std::span<const uint8_t> input);
  Status OpenOutputMemoryStream(ByteTable& output);

  // Only now does a written image replace the earlier file, and only if nothing has failed.
  bool Close();

  Status status() const { return status_; }
  bool ok() const { return status_ == Status::Ok; }
  const ImageHeader& header() const { return header_; }

  Status ReadImageHeader(uint16_t directory = 0);
  // Empty when the block is damaged or cannot be read; `error` tells whether memory was short for it.
  std::optional<TiffPrivateHeader> ReadPrivateHeader(BlockReadError& error);
  double InquireImageFile(Inquiry inquiry, BlockReadError& error);
  double InquireImageFile(Inquiry inquiry) {
    BlockReadError ignored;
    return InquireImageFile(inquiry, ignored);
  }
  bool UseRgbaInterface() const;

  // Whether a file of this size can hold an image of that size. Ask before allocating by the header.
  bool HasPlausibleSize() const;

  // The red, then the green, then the blue entries, each 0 to 255. Empty when there is none, or once the
  // adapter has failed.
  std::span<const uint16_t> GetColormap() const {
    return ok() ? std::span(colormap_) : std::span<const uint16_t>();
  }

  // These fill as much of the caller's planes as the image covers. One band takes each pixel's first sample.
  // They answer only whether the adapter had failed before; how the read went is in status().
  ReadStart ReadMonochrome(uint8_t* destination, const PlaneShape& shape);
  ReadStart ReadColor(const ColorPlanes& planes, const PlaneShape& shape);
  // Red in the lowest byte of each pixel, top row first, for the top left width x height pixels. The raster
  // holds width x height of them.
  ReadStart ReadRgbaImage(std::span<uint32_t> raster, uint32_t width, uint32_t height);

  bool WriteImageHeader(const NewImage& image);
  bool WritePrivateHeader(const TiffPrivateHeader& privateHeader, int64_t fileFormat);
  // Takes the photometric interpretation or the colormap (red, then green, then blue), and ignores the rest.
  void SetImageTag(Tag tag, std::span<const uint16_t> values);
  // Columns that the caller's planes do not have are written as zeros.
  bool WriteMonochrome(const uint8_t* source, DataKind kind, const PlaneShape& shape);
  bool WriteColor(const ConstColorPlanes& planes, const PlaneShape& shape);

 private:
  static int OnTiffError(tiff*, void* adapter, const char* module, const char* format, va_list arguments);
  static int OnTiffWarning(tiff*, void* adapter, const char* module, const char* format, va_list arguments);

  bool Fail(Status status);
  Status ModeFailure() const;
  bool CanTransfer();
  void Open(const std::filesystem::path& path);
  static int64_t MostDecodedBytes(uint64_t fileSize, Compression compression);
  TiffStructure Structure() const;
  void CountDirectories();
  int64_t FileSize() const;

  void ReadFields();
  void ReadColormap();
  void ReadResolution();
  Status CheckSamples() const;
  Status CheckHeader() const;
  std::optional<ByteTable> ReadSoftwareTag();  // throws std::bad_alloc
  bool PatchSoftwareTag();

  bool ReadPlanes(std::span<uint8_t* const> planes, PlaneShape shape);
  bool ReadRgba(std::span<uint32_t> raster, uint32_t width, uint32_t height);
  bool WritePlanes(std::span<const uint8_t* const> planes, const PlaneShape& shape);

  AdapterOptions options_;
  Status status_ = Status::Ok;
  std::optional<os::FileReplacement> replacement_;
  std::unique_ptr<TiffMemoryStream> memoryStream_;
  tiff* handle_ = nullptr;
  int64_t directoryCount_ = 0;
  ImageHeader header_;
  std::vector<uint16_t> colormap_;
  ByteTable pendingBlock_;
};

}  // namespace qvl::cal::imagefile
