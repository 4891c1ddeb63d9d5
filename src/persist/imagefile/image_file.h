#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "persist/imagefile/fax_codec.h"
#include "persist/imagefile/image_header.h"
#include "persist/imagefile/private_block.h"
#include "persist/imagefile/tiff_structure.h"
#include "platform/os/file.h"
#include "platform/os/file_replacement.h"

namespace qvl::cal::imagefile {

struct DirectoryEntry {
  FieldType type = FieldType::Undefined;
  uint32_t count = 0;
  std::optional<uint32_t> fileOffset;  // of the value's bytes
  ByteTable value;                     // not kept for a skipped tag, unless it fits the entry itself
};

struct TagRange {
  Tag first;
  Tag last;
};

struct ReaderOptions {
  bool lenient = false;    // take unsupported values as they are, and only record their tags
  bool wideType6 = false;  // an element of field type 6 has 8 bytes instead of 1
  int64_t directoryIndex = 0;
};

enum class LayoutKind { Chunky = 1, Planes = 2, Group3 = 4, ModifiedHuffman = 5 };

struct WriterOptions {
  uint32_t width = 0;
  uint32_t length = 0;
  uint16_t bands = 1;
  uint16_t bitDepth = 8;
  LayoutKind kind = LayoutKind::Chunky;
  uint32_t xResolution = 0;  // dots per inch
  uint32_t yResolution = 0;
  bool append = false;
  bool wideType6 = false;
  std::span<const uint8_t> faxImage;  // for the two fax kinds: one band, a byte for each pixel
};

enum class ImageFileField {
  ByteOrderWord = 1,
  VersionWord = 2,
  StoredEntryCount = 3,
  ListedEntryCount = 4,
  DirectoryCount = 5,
  DirectoryIndex = 6,
  Width = 7,
  Length = 8,
  BitsPerSample = 9,
  SamplesPerPixel = 10,
  HasColormap = 11,
  FileName = 12,
  Tags = 14,
  PixelAspectRatio = 15,
};
using FieldValue = std::variant<int64_t, double, std::filesystem::path, std::vector<Tag>>;

enum class BitOrder { AsStored, Reversed };  // of the bytes of a 1-bit image; see BitReversalTable

// The family's own reader and writer of little-endian TIFF files in strips, independent of libtiff.
//
//   reading: construct, ReadImageDirectory, then inquire or read
//   writing: construct, WriteImageFilePrivateHeader if wanted, WriteImageDirectory, WriteImageBytes, Close
//
// The first failure stays in status(), and from then on every operation does nothing. A lack of memory for
// what a file or an image holds is such a failure.
class CQVLImageFile {
 public:
  explicit CQVLImageFile(const std::filesystem::path& path, const ReaderOptions& options = {});
  CQVLImageFile(const std::filesystem::path& path, const WriterOptions& options);
  ~CQVLImageFile();

  // Only now does a written image replace the earlier file, or become the last directory of its chain.
  bool Close();

  Status status() const { return status_; }
  bool ok() const { return status_ == Status::Ok; }
  const ImageHeader& header() const { return header_; }
  int64_t directoryCount() const { return std::ssize(directories_); }
  const std::map<Tag, DirectoryEntry>& entries() const { return entries_; }
  const std::vector<Tag>& toleratedTags() const { return toleratedTags_; }
  const std::vector<TagRange>& skippedTagRanges() const { return skippedRanges_; }
  const std::vector<uint32_t>& stripOffsets() const { return stripOffsets_; }
  const std::vector<uint32_t>& stripByteCounts() const { return stripByteCounts_; }
  bool hasWideType6() const { return options_.wideType6; }
  bool IsNotLzw() const { return header_.compression != Compression::Lzw; }

  // Replaces any entry of that tag. The value is cut, or filled with zeros, to the size of its type and
  // count.
  void AddDirectoryEntry(Tag tag, FieldType type, uint32_t count, std::span<const uint8_t> value = {});
  void RemoveDirectoryEntry(Tag tag) { entries_.erase(tag); }
  // The values of these tags stay in the file until they are asked for.
  bool AddSkippedTagRange(Tag first, Tag last);
  // Empty for a missing tag.
  ByteTable GetDirectoryEntryValue(Tag tag);

  bool ReadImageDirectory();
  // Empty when the block is damaged or cannot be read; `error` tells whether memory was short for it.
  std::optional<TiffPrivateHeader> ReadImageFilePrivateHeader(BlockReadError& error);
  std::optional<FieldValue> GetImageFileField(ImageFileField field);
  double InquireImageFileValue(Inquiry inquiry, BlockReadError& error);
  double InquireImageFileValue(Inquiry inquiry) {
    BlockReadError ignored;
    return InquireImageFileValue(inquiry, ignored);
  }
  // The image of a file in one of the two fax compressions, a byte for each pixel.
  bool FaxDecodeImage(std::span<uint8_t> image);

  bool WriteImageFilePrivateHeader(const TiffPrivateHeader& privateHeader, int64_t fileFormat);
  // Leaves the position at the first strip.
  bool WriteImageDirectory();
  // What a writer of a fax kind has to pass to WriteImageBytes.
  const ByteTable& encodedImage() const { return faxStrips_.bytes; }

  bool SeekImageFile(int64_t offset);
  bool ReadImageBytes(std::span<uint8_t> bytes, BitOrder order = BitOrder::AsStored);
  bool WriteImageBytes(std::span<const uint8_t> bytes, BitOrder order = BitOrder::AsStored);

 private:
  struct StoredFileHeader {
    uint16_t byteOrder;
    uint16_t version;
    uint32_t firstDirectoryOffset;
  };
  struct StoredEntry {
    Tag tag;
    FieldType type;
    uint32_t count;
    uint32_t field;  // the value if it fits, else its offset
  };
  static constexpr uint16_t kLittleEndianWord = 0x4949;
  static constexpr uint16_t kVersionWord = 42;
  static constexpr int64_t kFieldSize = sizeof(uint32_t);

  bool Fail(Status status);
  bool Read(int64_t offset, void* bytes, int64_t count);
  bool Write(int64_t offset, const void* bytes, int64_t count);
  bool OpenImageFileStream(const std::filesystem::path& path, os::FileAccess access);
  void CloseImageFileStream();
  bool ReadDirectoryChain();
  int64_t GetEntryValueSize(FieldType type, uint32_t count) const;
  ByteTable FetchEntryValue(Tag tag);  // throws std::bad_alloc
  bool IsSkipped(Tag tag) const;

  template <typename T>
  std::vector<T> EntryValues(Tag tag) {
    const ByteTable bytes = GetDirectoryEntryValue(tag);
    std::vector<T> values(bytes.size() / sizeof(T));
    std::copy_n(bytes.begin(), values.size() * sizeof(T), reinterpret_cast<uint8_t*>(values.data()));
    return values;
  }

  template <typename T>
  void AddEntryValues(Tag tag, FieldType type, const std::vector<T>& values) {
    AddDirectoryEntry(tag, type, values.size(),
                      {reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(T)});
  }

  void OpenImageFileForReading();
  const DirectoryPlace* SelectDirectory();
  void LoadDirectoryEntry(const StoredEntry& entry, int64_t fieldOffset);
  void InterpretEntry(Tag tag, uint32_t value);
  void CheckSamples();
  void Require(bool supported, Tag tag, Status refusal);
  void RecordToleratedTag(Tag tag);
  void ComputeResolution();
  void PrepareStripTables();
  std::vector<uint32_t> ReadStripTable(Tag tag);

  bool SetImageTags(const WriterOptions& options);
  bool FaxEncodeImage(const WriterOptions& options);
  void OpenImageFileForWriting(bool append);
  void WriteImageFileHeader();
  bool PlaceStrips(int64_t pixelDataOffset);
  void FinishWrittenImage();

  std::filesystem::path path_;
  OpenMode mode_;
  ReaderOptions options_;
  Status status_ = Status::Ok;
  std::optional<os::FileReplacement> replacement_;
  std::optional<os::File> file_;
  int64_t position_ = 0;

  std::vector<DirectoryPlace> directories_;
  int64_t storedEntryCount_ = 0;
  std::map<Tag, DirectoryEntry> entries_;
  int64_t loadedBytes_ = 0;
  std::vector<Tag> toleratedTags_;
  std::vector<TagRange> skippedRanges_;
  ImageHeader header_;
  ResolutionUnit resolutionUnit_ = ResolutionUnit::Unset;
  std::vector<uint32_t> stripOffsets_;
  std::vector<uint32_t> stripByteCounts_;

  FaxStrips faxStrips_;
  int64_t newDirectoryOffset_ = 0;
  int64_t imageEnd_ = 0;  // 0 until the directory has been written
};

}  // namespace qvl::cal::imagefile
