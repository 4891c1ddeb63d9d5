// A written image is its directory, the values too long for their entries, and then its strips.
#include <cstddef>
#include <new>

#include "persist/imagefile/image_file.h"

namespace qvl::cal::imagefile {
namespace {

constexpr int64_t kLargestFile = UINT32_MAX;

Compression CompressionOf(LayoutKind kind) {
  if (kind == LayoutKind::Group3)
    return Compression::Group3;
  return kind == LayoutKind::ModifiedHuffman ? Compression::ModifiedHuffman : Compression::None;
}

ImageHeader DescribeImage(const WriterOptions& options) {
  const Compression compression = CompressionOf(options.kind);
  const bool fax = compression != Compression::None;
  const Photometric plain = options.bands == 1 ? Photometric::MinIsBlack : Photometric::Rgb;
  return {
      .width = options.width,
      .length = options.length,
      .bitsPerSample = fax ? 1U : options.bitDepth,
      .samplesPerPixel = options.bands,
      .compression = compression,
      .photometric = fax ? Photometric::MinIsWhite : plain,
      .planarConfiguration = options.kind == LayoutKind::Planes ? PlanarConfiguration::Separate
                                                                : PlanarConfiguration::Contiguous,
      .xResolution = static_cast<double>(options.xResolution),
      .yResolution = static_cast<double>(options.yResolution),
  };
}

}  // namespace

CQVLImageFile::CQVLImageFile(const std::filesystem::path& path, const WriterOptions& options)
    : path_(path),
      mode_(options.append ? OpenMode::Append : OpenMode::Write),
      options_{.wideType6 = options.wideType6},
      header_(DescribeImage(options)) {
  if (SetImageTags(options))
    OpenImageFileForWriting(options.append);
}

bool CQVLImageFile::SetImageTags(const WriterOptions& options) try {
  if (!IsSupportedBitDepth(options.bitDepth))
    return Fail(Status::UnsupportedBitDepth);

  if (header_.compression == Compression::None) {
    // A strip is one row of one band, or of all bands side by side, each band's part a whole number of bytes.
    const bool chunky = !header_.hasSeparatePlanes();
    const int64_t stripBytes =
        BytesForBits(int64_t{header_.width} * header_.bitsPerSample) * (chunky ? header_.samplesPerPixel : 1);
    const int64_t stripCount = int64_t{header_.length} * (chunky ? 1 : header_.samplesPerPixel);
    // Offsets have 32 bits, so that strips beyond them would be written where no reader could find them.
    if (stripCount > 0 && stripBytes > kLargestFile / stripCount)
      return Fail(Status::WriteFailed);
    stripByteCounts_.assign(stripCount, stripBytes);
  } else if (!FaxEncodeImage(options)) {
    return false;
  }

  const auto addShort = [this](Tag tag, auto value) {
    AddEntryValues(tag, FieldType::Short, std::vector{static_cast<uint16_t>(value)});
  };
  const auto addLong = [this](Tag tag, uint32_t value) {
    AddEntryValues(tag, FieldType::Long, std::vector{value});
  };
  const auto addRational = [this](Tag tag, uint32_t whole) {
    AddEntryValues(tag, FieldType::Rational, std::vector<std::array<uint32_t, 2>>(1, {whole, 1}));
  };
  addLong(Tag::NewSubfileType, 0);
  addLong(Tag::ImageWidth, header_.width);
  addLong(Tag::ImageLength, header_.length);
  AddEntryValues(Tag::BitsPerSample, FieldType::Short,
                 std::vector<uint16_t>(options.bands, header_.bitsPerSample));
  addShort(Tag::Compression, header_.compression);
  addShort(Tag::PhotometricInterpretation, header_.photometric);
  AddDirectoryEntry(Tag::StripOffsets, FieldType::Long, stripByteCounts_.size());
  addShort(Tag::SamplesPerPixel, options.bands);
  addLong(Tag::RowsPerStrip, header_.rowsPerStrip);
  AddEntryValues(Tag::StripByteCounts, FieldType::Long, stripByteCounts_);
  addRational(Tag::XResolution, options.xResolution);
  addRational(Tag::YResolution, options.yResolution);
  if (options.bands > 1)
    addShort(Tag::PlanarConfiguration, header_.planarConfiguration);
  addShort(Tag::ResolutionUnit, ResolutionUnit::Inch);
  return true;
} catch (const std::bad_alloc&) {
  return Fail(Status::OutOfMemory);
}

bool CQVLImageFile::FaxEncodeImage(const WriterOptions& options) {
  if (options.bands != 1 || options.faxImage.size() != uint64_t{options.width} * options.length)
    return Fail(Status::SizeMismatch);
  const FaxCodec codec(options.kind == LayoutKind::Group3 ? FaxCoding::Group3 : FaxCoding::ModifiedHuffman);
  faxStrips_ = codec.Encode(options.faxImage, options.width);
  stripByteCounts_ = faxStrips_.stripSizes;
  header_.rowsPerStrip = faxStrips_.rowsPerStrip;
  return true;
}

void CQVLImageFile::OpenImageFileForWriting(bool append) {
  if (append)
    file_ = os::File::Open(path_, os::FileAccess::Update);
  if (file_ && file_->size() > 0) {
    newDirectoryOffset_ = file_->size();
    ReadDirectoryChain();
    return;
  }
  // An earlier file that could not be read must not be replaced by what was meant to be added to it.
  std::error_code ignored;
  if (append && !file_ && std::filesystem::exists(path_, ignored))
    Fail(Status::CannotOpen);
  else if (OpenImageFileStream(replacement_.emplace(path_).scratchPath(), os::FileAccess::Create))
    WriteImageFileHeader();
}

void CQVLImageFile::WriteImageFileHeader() {
  const StoredFileHeader stored = {kLittleEndianWord, kVersionWord, 0};
  newDirectoryOffset_ = sizeof stored;
  Write(0, &stored, sizeof stored);
}

bool CQVLImageFile::WriteImageFilePrivateHeader(const TiffPrivateHeader& privateHeader,
                                                int64_t fileFormat) try {
  const std::optional<ByteTable> block = EncodePrivateBlock(privateHeader, fileFormat);
  if (!block || imageEnd_ != 0)
    return Fail(Status::WriteFailed);
  AddEntryValues(Tag::Software, FieldType::Ascii, *block);
  return ok();
} catch (const std::bad_alloc&) {
  return Fail(Status::OutOfMemory);
}

bool CQVLImageFile::WriteImageDirectory() try {
  if (!ok() || mode_ == OpenMode::Read)
    return Fail(Status::WriteFailed);
  const auto entryCount = static_cast<uint16_t>(entries_.size());
  int64_t entryOffset = newDirectoryOffset_ + sizeof entryCount;
  const int64_t linkOffset = entryOffset + entryCount * sizeof(StoredEntry);
  int64_t valueOffset = linkOffset + kFieldSize;

  int64_t pixelDataOffset = valueOffset;
  for (const auto& [tag, entry] : entries_) {
    if (const int64_t size = GetEntryValueSize(entry.type, entry.count); size > kFieldSize)
      pixelDataOffset += size;
  }
  if (!PlaceStrips(pixelDataOffset))
    return false;

  Write(newDirectoryOffset_, &entryCount, sizeof entryCount);
  for (auto& [tag, entry] : entries_) {
    const int64_t size = GetEntryValueSize(entry.type, entry.count);
    const bool inField = size <= kFieldSize;
    const StoredEntry stored = {tag, entry.type, entry.count,
                                inField ? 0 : static_cast<uint32_t>(valueOffset)};
    entry.fileOffset = inField ? entryOffset + offsetof(StoredEntry, field) : valueOffset;
    Write(entryOffset, &stored, sizeof stored);
    Write(*entry.fileOffset, entry.value.data(), std::ssize(entry.value));
    entryOffset += sizeof stored;
    valueOffset += inField ? 0 : size;
  }
  constexpr uint32_t kNoNextDirectory = 0;
  Write(linkOffset, &kNoNextDirectory, sizeof kNoNextDirectory);
  storedEntryCount_ = entryCount;
  return SeekImageFile(pixelDataOffset);
} catch (const std::bad_alloc&) {
  return Fail(Status::OutOfMemory);
}

bool CQVLImageFile::PlaceStrips(int64_t pixelDataOffset) {
  stripOffsets_.clear();
  imageEnd_ = pixelDataOffset;
  for (const uint32_t size : stripByteCounts_) {
    stripOffsets_.push_back(imageEnd_);
    imageEnd_ += size;
  }
  AddEntryValues(Tag::StripOffsets, FieldType::Long, stripOffsets_);
  return imageEnd_ <= kLargestFile || Fail(Status::WriteFailed);
}

// The link comes last, so that whatever fails before it, the earlier directories are all that a reader sees.
void CQVLImageFile::FinishWrittenImage() {
  if (imageEnd_ == 0)
    Fail(Status::WriteFailed);
  constexpr uint8_t kPadding = 0;
  if (file_->size() < imageEnd_)
    Write(imageEnd_ - 1, &kPadding, sizeof kPadding);

  const auto link = static_cast<uint32_t>(newDirectoryOffset_);
  const int64_t linkOffset = directories_.empty() ? offsetof(StoredFileHeader, firstDirectoryOffset)
                                                  : directories_.back().linkOffset;
  Write(linkOffset, &link, sizeof link);
}

}  // namespace qvl::cal::imagefile
