// What reading and writing have in common: the file, the entry list and the inquiries.
#include "persist/imagefile/image_file.h"

#include <new>

namespace qvl::cal::imagefile {
namespace {

constexpr size_t kMaximumSkippedRanges = 16;

constexpr uint16_t kBigEndianWord = 0x4D4D;
// The bytes 00 2A, a big-endian 42, as a little-endian machine reads them.
constexpr uint16_t kBigEndianVersionWord = 0x2A00;

// The file formats of a TIFF without a private block.
constexpr int64_t kPlainTiffFormat = 4;
constexpr int64_t kGroup3TiffFormat = 16;
constexpr int64_t kHuffmanTiffFormat = 32;

// Any compression but the two fax ones, LZW included, gives the plain format.
int64_t PlainFileFormat(Compression compression) {
  if (compression == Compression::Group3)
    return kGroup3TiffFormat;
  return compression == Compression::ModifiedHuffman ? kHuffmanTiffFormat : kPlainTiffFormat;
}

void ReverseBits(std::span<uint8_t> bytes) {
  for (uint8_t& byte : bytes)
    byte = BitReversalTable[byte];
}

}  // namespace

// The result is lost here, so a writer that needs the outcome has to call Close itself. The call
// from the destructor then finds no file and does nothing.
CQVLImageFile::~CQVLImageFile() { Close(); }

// The order matters. The image is finished while the file is still open, and the stream is closed
// before the commit, so that a failed write or close keeps the replacement from being committed.
bool CQVLImageFile::Close() {
  if (!file_)
    return ok();
  if (mode_ != OpenMode::Read)
    FinishWrittenImage();
  CloseImageFileStream();
  if (replacement_ && ok() && !replacement_->Commit())
    Fail(Status::CloseFailed);
  replacement_.reset();
  return ok();
}

// Keeps the first failure, so that a later and more general one cannot hide its cause. The result
// is false in every case, to serve in a return or after an ||.
bool CQVLImageFile::Fail(Status status) {
  if (ok())
    status_ = status;
  return false;
}

bool CQVLImageFile::OpenImageFileStream(const std::filesystem::path& path, os::FileAccess access) {
  file_ = os::File::Open(path, access);
  return file_ || Fail(Status::CannotOpen);
}

void CQVLImageFile::CloseImageFileStream() {
  // The file is let go even if closing it fails, so it is not closed a second time.
  if (file_ && !file_->Close())
    Fail(Status::CloseFailed);
  file_.reset();
}

// The offset is absolute, and position_ takes no part. After an earlier failure the file is not
// touched, and the call to Fail leaves the status as it was.
bool CQVLImageFile::Read(int64_t offset, void* bytes, int64_t count) {
  return (ok() && file_ && file_->Read(offset, bytes, count)) || Fail(Status::ReadFailed);
}

bool CQVLImageFile::Write(int64_t offset, const void* bytes, int64_t count) {
  return (ok() && file_ && file_->Write(offset, bytes, count)) || Fail(Status::WriteFailed);
}

// Moves only the position, without touching the file. The limit is that of TIFF's 32-bit offsets.
bool CQVLImageFile::SeekImageFile(int64_t offset) {
  if (offset < 0 || offset > UINT32_MAX)
    return Fail(Status::SeekFailed);
  position_ = offset;
  return ok();
}

bool CQVLImageFile::ReadImageBytes(std::span<uint8_t> bytes, BitOrder order) {
  if (!Read(position_, bytes.data(), std::ssize(bytes)))
    return false;
  // Reversing bits makes sense only where a bit is a pixel, so for deeper samples the order is
  // ignored.
  if (order == BitOrder::Reversed && header_.bitsPerSample == 1)
    ReverseBits(bytes);
  position_ += std::ssize(bytes);
  return true;
}

bool CQVLImageFile::WriteImageBytes(std::span<const uint8_t> bytes, BitOrder order) {
  // Declared outside the block below because bytes may point into it until the write is done. The
  // copy is needed as the caller's bytes are constant.
  ByteTable reversed;
  if (order == BitOrder::Reversed && header_.bitsPerSample == 1) {
    reversed.assign(bytes.begin(), bytes.end());
    ReverseBits(reversed);
    bytes = reversed;
  }
  if (!Write(position_, bytes.data(), std::ssize(bytes)))
    return false;
  position_ += std::ssize(bytes);
  return true;
}

bool CQVLImageFile::ReadDirectoryChain() {
  StoredFileHeader stored = {};
  // Four bytes are enough to recognize the format. The offset of the first directory is not read
  // here and stays 0 in this structure.
  if (!Read(0, &stored, sizeof stored.byteOrder + sizeof stored.version))
    return false;
  if (stored.byteOrder == kBigEndianWord && stored.version == kBigEndianVersionWord)
    return Fail(Status::BigEndian);
  if (stored.byteOrder != kLittleEndianWord || stored.version != kVersionWord)
    return Fail(Status::NotTiff);

  // The walk reads through Read, so a failure inside it has set the status already, and the Fail
  // below does not replace it.
  const TiffStructure structure(
      [this](int64_t offset, void* bytes, int64_t count) { return Read(offset, bytes, count); },
      file_->size());
  std::optional<std::vector<DirectoryPlace>> directories = structure.ListDirectories();
  if (!directories)
    return Fail(Status::ReadFailed);
  directories_ = std::move(*directories);
  return true;
}

// The products have the width of size_t: with 64 bits, even 4294967295 doubles, almost 32 GiB, do
// not overflow. A type without a case counts one byte for each element.
int64_t CQVLImageFile::GetEntryValueSize(FieldType type, uint32_t count) const {
  switch (type) {
    case FieldType::Short:
    case FieldType::SignedShort: return count * sizeof(uint16_t);
    case FieldType::Long:
    case FieldType::SignedLong:
    case FieldType::Float: return count * sizeof(uint32_t);
    case FieldType::Rational:
    case FieldType::SignedRational:
    case FieldType::Double: return count * sizeof(uint64_t);
    case FieldType::SignedByte: return options_.wideType6 ? count * sizeof(uint64_t) : count;
    default: return count;
  }
}

void CQVLImageFile::AddDirectoryEntry(Tag tag, FieldType type, uint32_t count,
                                      std::span<const uint8_t> value) {
  DirectoryEntry entry = {type, count};
  // A value of up to four bytes is kept even for a skipped tag; of a larger one only the type and
  // the count stay. Three shorts given as 4 bytes are filled up to 6, so the third is 0.
  if (const int64_t size = GetEntryValueSize(type, count); size <= kFieldSize || !IsSkipped(tag)) {
    entry.value.assign(value.begin(), value.end());
    entry.value.resize(size);
  }
  entries_[tag] = std::move(entry);
}

// Both ends belong to the range. It has to be added before ReadImageDirectory, which otherwise
// loads the values. A 17th range is a failure that stays, and so stops the whole object.
bool CQVLImageFile::AddSkippedTagRange(Tag first, Tag last) {
  if (skippedRanges_.size() == kMaximumSkippedRanges)
    return Fail(Status::TooManySkippedRanges);
  skippedRanges_.push_back({first, last});
  return ok();
}

bool CQVLImageFile::IsSkipped(Tag tag) const {
  return std::ranges::any_of(skippedRanges_,
                             [=](TagRange range) { return tag >= range.first && tag <= range.last; });
}

// Here a lack of memory becomes the lasting status. The private header and the inquiries call
// FetchEntryValue directly instead, to report it in their error argument and leave the object
// usable.
ByteTable CQVLImageFile::GetDirectoryEntryValue(Tag tag) try {
  return FetchEntryValue(tag);
} catch (const std::bad_alloc&) {
  Fail(Status::OutOfMemory);
  return {};
}

ByteTable CQVLImageFile::FetchEntryValue(Tag tag) {
  const auto found = entries_.find(tag);
  if (found == entries_.end())
    return {};
  const DirectoryEntry& entry = found->second;
  if (!entry.value.empty() || !entry.fileOffset)
    return entry.value;

  const int64_t size = GetEntryValueSize(entry.type, entry.count);
  // The size comes from the file, so it is not allocated unchecked. If an entry claims 8000 bytes
  // in a file of 1000, only 1000 are allocated, the sizes differ, and the read fails. The bytes
  // are not stored in the entry, so the next request reads them again.
  ByteTable value(file_ ? std::min(size, file_->size()) : 0);
  if (std::ssize(value) == size && Read(*entry.fileOffset, value.data(), size))
    return value;
  Fail(Status::ReadFailed);
  return {};
}

std::optional<TiffPrivateHeader> CQVLImageFile::ReadImageFilePrivateHeader(BlockReadError& error) try {
  error = {};
  const ByteTable software = FetchEntryValue(Tag::Software);
  // A missing tag passes on an empty block, while a failed read ends here without decoding.
  return ok() ? DecodePrivateBlock(software, header_.sampleFormat) : std::nullopt;
} catch (const std::bad_alloc&) {
  error = kNoMemoryForBlock;
  return std::nullopt;
}

std::optional<FieldValue> CQVLImageFile::GetImageFileField(ImageFileField field) {
  if (!ok())
    return std::nullopt;
  switch (field) {
    case ImageFileField::ByteOrderWord: return int64_t{kLittleEndianWord};
    case ImageFileField::VersionWord: return int64_t{kVersionWord};
    case ImageFileField::StoredEntryCount: return storedEntryCount_;
    // May be less than the stored count: a repeated tag is listed once, the resolution unit is not
    // listed, and the bit depths are removed if the number of samples is missing.
    case ImageFileField::ListedEntryCount: return std::ssize(entries_);
    case ImageFileField::DirectoryCount: return directoryCount();
    case ImageFileField::DirectoryIndex: return options_.directoryIndex;
    case ImageFileField::Width: return int64_t{header_.width};
    case ImageFileField::Length: return int64_t{header_.length};
    case ImageFileField::BitsPerSample: return int64_t{header_.bitsPerSample};
    case ImageFileField::SamplesPerPixel: return int64_t{header_.samplesPerPixel};
    case ImageFileField::HasColormap: return int64_t{header_.hasColormap};
    case ImageFileField::FileName: return path_;
    case ImageFileField::PixelAspectRatio: return header_.pixelAspectRatio;
    case ImageFileField::Tags: {
      std::vector<Tag> tags;
      for (const auto& [tag, entry] : entries_)
        tags.push_back(tag);
      return tags;
    }
  }
  // Reached by a number without an enumerator, such as 13. The failure stays, so later requests
  // get nothing either.
  Fail(Status::UnknownField);
  return std::nullopt;
}

double CQVLImageFile::InquireImageFileValue(Inquiry inquiry, BlockReadError& error) try {
  error = {};
  if (!ok())
    return UnansweredInquiry(inquiry);
  if (inquiry == Inquiry::DirectoryCount)
    return directoryCount();
  if (inquiry == Inquiry::CanDecompress)
    return IsNotLzw();
  // The header is asked before the private block, so that an inquiry it can answer neither reads
  // the file nor fails on a damaged block.
  if (const std::optional<double> answer = InquireHeader(header_, inquiry))
    return *answer;
  const ByteTable software = FetchEntryValue(Tag::Software);
  return ok() ? InquirePrivateBlock(software, inquiry, PlainFileFormat(header_.compression))
              : UnansweredInquiry(inquiry);
} catch (const std::bad_alloc&) {
  error = kNoMemoryForBlock;
  return UnansweredInquiry(inquiry);
}

}  // namespace qvl::cal::imagefile
