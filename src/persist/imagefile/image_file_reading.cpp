/*
 * Opens a TIFF file, turns one of its directories into header values and strip tables, and unpacks
 * fax images. The constructor only finds the directories, which leaves the caller time to name
 * skipped tags before ReadImageDirectory loads the entries. That method walks the chosen directory
 * once, interpreting each entry as it comes, and works out at the end what depends on several of
 * them. A failure goes into the shared status and makes the next read fail, which ends the walk.
 * FaxDecodeImage needs the finished header and strip tables, and so has to come after it.
 */
#include <cstddef>
#include <new>

#include "persist/imagefile/image_file.h"

namespace qvl::cal::imagefile {
namespace {

constexpr size_t kMaximumToleratedTags = 7;
constexpr uint32_t kHighBitFirst = 1;          // FillOrder
constexpr uint32_t kOneDimensionalCoding = 0;  // T4Options

// Entries may share a value, but thousands that each claim the whole file must not each get a copy: past
// this many bytes for each of the file's, the values are taken for more than memory can hold.
constexpr int64_t kMostLoadedBytesPerFileByte = 2;

// Laid out as in the file, because EntryValues copies the bytes straight into it.
struct Rational {
  uint32_t numerator;
  uint32_t denominator;
};

bool IsDecodable(Compression compression) {
  return compression == Compression::None || compression == Compression::ModifiedHuffman ||
         compression == Compression::Group3;
}

// A strip's size has 32 bits, and keeps the low ones of a larger image's.
uint32_t ImageByteCount(const ImageHeader& header) {
  using Wide = unsigned __int128;  // holds the product of four 32-bit factors
  // Widening the first factor widens the whole product. An image of 70000 by 70000 samples of 8
  // bits has 4900000000 bytes, of which the cast keeps 605032704.
  const Wide bits = Wide{header.width} * header.length * header.bitsPerSample * header.samplesPerPixel;
  return static_cast<uint32_t>(bits / 8);
}

}  // namespace

CQVLImageFile::CQVLImageFile(const std::filesystem::path& path, const ReaderOptions& options)
    : path_(path), mode_(OpenMode::Read), options_(options) {
  OpenImageFileForReading();
}

void CQVLImageFile::OpenImageFileForReading() {
  // Without a usable chain no file stays open. If closing fails too, the status still tells the
  // first reason.
  if (OpenImageFileStream(path_, os::FileAccess::Read) && !ReadDirectoryChain())
    CloseImageFileStream();
}

const DirectoryPlace* CQVLImageFile::SelectDirectory() {
  // The index counts from 0. If there was a failure before, Fail changes nothing, and the result
  // is null even for a valid index.
  if (options_.directoryIndex < 0 || options_.directoryIndex >= directoryCount())
    Fail(Status::NoSuchDirectory);
  return ok() ? &directories_[options_.directoryIndex] : nullptr;
}

bool CQVLImageFile::ReadImageDirectory() try {
  const DirectoryPlace* const directory = SelectDirectory();
  if (directory == nullptr)
    return false;

  storedEntryCount_ = directory->entryCount;
  // The limit on loaded bytes holds for one reading of a directory.
  loadedBytes_ = 0;
  StoredEntry entry = {};
  bool hasSamplesPerPixel = false;
  for (int64_t offset = directory->firstEntryOffset;
       offset < directory->linkOffset && Read(offset, &entry, sizeof entry); offset += sizeof entry) {
    // The unit goes only into resolutionUnit_ and is not listed among the entries. The other
    // entries have to be loaded before they are interpreted, since the checks of samples and
    // formats fetch their values from entries_.
    if (entry.tag != Tag::ResolutionUnit)
      LoadDirectoryEntry(entry, offset + offsetof(StoredEntry, field));
    // A short lies in the low half of the field: two depths of 8 are stored as 0x00080008, which
    // gives 8. For a value that does not fit, this is only its offset.
    InterpretEntry(entry.tag,
                   entry.type == FieldType::Short ? static_cast<uint16_t>(entry.field) : entry.field);
    hasSamplesPerPixel |= entry.tag == Tag::SamplesPerPixel;
  }
  // Only the number of samples tells what the depths are, so without it they are the bit depth alone.
  if (!hasSamplesPerPixel)
    entries_.erase(Tag::BitsPerSample);
  // Waits for the end of the walk, as it needs both resolutions and the unit. The strip tables may
  // need the whole header, to compute a missing byte count.
  ComputeResolution();
  PrepareStripTables();
  return ok();
} catch (const std::bad_alloc&) {
  return Fail(Status::OutOfMemory);
}

// A small value gets the offset of the field that holds it, a larger one the offset that the field
// contains. For a large value of a skipped tag nothing but that offset is kept, and
// FetchEntryValue reads from there on request.
void CQVLImageFile::LoadDirectoryEntry(const StoredEntry& stored, int64_t fieldOffset) {
  const int64_t size = GetEntryValueSize(stored.type, stored.count);
  DirectoryEntry entry = {stored.type, stored.count, size <= kFieldSize ? fieldOffset : stored.field};
  if (size <= kFieldSize || !IsSkipped(stored.tag)) {
    // What runs past the end is a short read, and needs no room to find out.
    if (*entry.fileOffset + size > file_->size()) {
      Fail(Status::ReadFailed);
      return;
    }
    // Counted before the memory is taken. In a file of 1000 bytes two values of 900 are accepted,
    // and a third brings the sum to 2700, past the limit of 2000.
    loadedBytes_ += size;
    if (loadedBytes_ > kMostLoadedBytesPerFileByte * file_->size()) {
      Fail(Status::OutOfMemory);
      return;
    }
    entry.value.resize(size);
    Read(*entry.fileOffset, entry.value.data(), size);
  }
  // If a tag comes twice, the later entry replaces the earlier one, though the bytes of both have
  // been counted.
  entries_[stored.tag] = std::move(entry);
}

// Entries come in the order of their tags, so a check may rely on those of lower tags.
void CQVLImageFile::InterpretEntry(Tag tag, uint32_t value) {
  switch (tag) {
    case Tag::ImageWidth: header_.width = value; break;
    case Tag::ImageLength: header_.length = value; break;
    case Tag::BitsPerSample: header_.bitsPerSample = value; break;
    case Tag::PhotometricInterpretation:
      header_.photometric = Photometric{static_cast<uint16_t>(value)};
      break;
    case Tag::Orientation: header_.orientation = Orientation{value}; break;
    case Tag::ResolutionUnit: resolutionUnit_ = ResolutionUnit{value}; break;
    case Tag::ColorMap: header_.hasColormap = true; break;
    case Tag::FillOrder: Require(value == kHighBitFirst, tag, Status::UnsupportedFillOrder); break;
    case Tag::T4Options: Require(value == kOneDimensionalCoding, tag, Status::UnsupportedFaxOptions); break;
    case Tag::Compression:
      // Set before the check, so that a lenient reader keeps the value that it tolerates.
      header_.compression = Compression{value};
      Require(IsDecodable(header_.compression), tag, Status::UndecodableCompression);
      break;
    case Tag::SamplesPerPixel:
      header_.samplesPerPixel = value;
      CheckSamples();
      break;
    case Tag::RowsPerStrip: header_.rowsPerStrip = value; break;
    case Tag::PlanarConfiguration:
      header_.planarConfiguration = PlanarConfiguration{value};
      // With one sample or none there are no planes to tell apart, so any value is accepted.
      Require(header_.samplesPerPixel <= 1 || header_.hasSeparatePlanes() ||
                  header_.planarConfiguration == PlanarConfiguration::Contiguous,
              tag, Status::UnsupportedPlanarConfiguration);
      break;
    case Tag::SampleFormat:
      // There may be a format for each sample, and the first is taken for all. The list is fetched
      // because the field may hold just its offset. An empty one leaves the header as it is.
      if (const std::vector<uint16_t> formats = EntryValues<uint16_t>(tag); !formats.empty())
        header_.sampleFormat = SampleFormat{formats.front()};
      break;
    default: break;
  }
}

void CQVLImageFile::CheckSamples() {
  const uint32_t samples = header_.samplesPerPixel;
  Require(samples <= kMaximumSamplesPerPixel, Tag::SamplesPerPixel, Status::TooManySamples);
  if (samples == 0)
    return;  // Neither colours nor depths are asked of no samples.

  const Photometric photometric = header_.photometric;
  const bool singleChannel = photometric == Photometric::MinIsWhite ||
                             photometric == Photometric::MinIsBlack || photometric == Photometric::Palette ||
                             photometric == Photometric::Unset;
  // One sample may go without a photometric entry, but two or more have to be declared as RGB.
  Require(samples == 1 ? singleChannel : photometric == Photometric::Rgb, Tag::PhotometricInterpretation,
          Status::UnsupportedPhotometric);

  // The entry's own field was only an offset, if it lists more than two depths.
  std::vector<uint16_t> depths;
  // With fewer samples the list stays empty, and the header keeps the depth that InterpretEntry
  // took from the field.
  if (samples >= 3)
    depths = EntryValues<uint16_t>(Tag::BitsPerSample);
  depths.resize(std::min<size_t>(depths.size(), 3));
  if (!depths.empty())
    header_.bitsPerSample = depths.front();
  Require(IsSupportedBitDepth(header_.bitsPerSample, samples), Tag::BitsPerSample,
          Status::UnsupportedBitDepth);
  // Compares the first three depths at most. The list 8, 8, 16 has two equal to the first, not
  // three, and so counts as mixed; an empty list passes.
  Require(std::ranges::count(depths, header_.bitsPerSample) == std::ssize(depths), Tag::BitsPerSample,
          Status::MixedBitDepths);
}

// A strict reader fails, and its walk ends at the next read. A lenient one notes the tag and goes
// on.
void CQVLImageFile::Require(bool supported, Tag tag, Status refusal) {
  if (supported)
    return;
  if (options_.lenient)
    RecordToleratedTag(tag);
  else
    Fail(refusal);
}

void CQVLImageFile::RecordToleratedTag(Tag tag) {
  // An eighth tag is dropped without a failure, so a full list may be incomplete.
  if (toleratedTags_.size() < kMaximumToleratedTags)
    toleratedTags_.push_back(tag);
}

void CQVLImageFile::ComputeResolution() {
  const std::vector<Rational> xValues = EntryValues<Rational>(Tag::XResolution);
  const std::vector<Rational> yValues = EntryValues<Rational>(Tag::YResolution);
  // Both resolutions are needed, with denominators to divide by; otherwise the header keeps its
  // values.
  if (xValues.empty() || yValues.empty() || xValues[0].denominator == 0 || yValues[0].denominator == 0)
    return;
  const Rational x = xValues[0];
  const Rational y = yValues[0];
  header_.xResolution = ToDotsPerInch(1.0 * x.numerator / x.denominator, resolutionUnit_).value_or(0);
  header_.yResolution = ToDotsPerInch(1.0 * y.numerator / y.denominator, resolutionUnit_).value_or(0);
  // The unit cancels out, so the ratio is set even where no dots per inch can be given. For 300/1
  // by 600/2 it is (300 * 2) / (600 * 1) = 1. The factors 1.0 keep the products from overflowing
  // 32 bits.
  if (x.numerator != 0 && y.numerator != 0)
    header_.pixelAspectRatio = (1.0 * x.numerator * y.denominator) / (1.0 * y.numerator * x.denominator);
}

void CQVLImageFile::PrepareStripTables() {
  // This fails for a lenient reader as well, since it does not go through Require.
  if (!entries_.contains(Tag::StripOffsets)) {
    Fail(Status::NoStripOffsets);
    return;
  }
  stripOffsets_ = ReadStripTable(Tag::StripOffsets);
  // Without byte counts the image is taken to be a single strip. If there are several offsets, the
  // tables differ in length, and FaxDecodeImage refuses them.
  if (entries_.contains(Tag::StripByteCounts))
    stripByteCounts_ = ReadStripTable(Tag::StripByteCounts);
  else
    stripByteCounts_ = {ImageByteCount(header_)};
}

// The tag has to be present, because at throws for a missing one. Shorts are widened, and any
// other type is read as 32-bit words.
std::vector<uint32_t> CQVLImageFile::ReadStripTable(Tag tag) {
  if (entries_.at(tag).type != FieldType::Short)
    return EntryValues<uint32_t>(tag);
  const std::vector<uint16_t> values = EntryValues<uint16_t>(tag);
  return {values.begin(), values.end()};
}

bool CQVLImageFile::FaxDecodeImage(std::span<uint8_t> image) try {
  if (header_.compression != Compression::Group3 && header_.compression != Compression::ModifiedHuffman)
    return Fail(Status::UndecodableCompression);
  // The product is formed in 64 bits, so a large image cannot match a small buffer by wrapping
  // around.
  if (image.size() != uint64_t{header_.width} * header_.length)
    return Fail(Status::SizeMismatch);
  if (!file_ || stripOffsets_.size() != stripByteCounts_.size())
    return Fail(Status::ReadFailed);

  ByteTable strips;
  for (size_t strip = 0; strip < stripOffsets_.size() && ok(); ++strip) {
    const int64_t start = std::ssize(strips);
    // The strips together may not be larger than the file, which also bounds the memory taken.
    // With 1000 bytes and three strips of 400, the third finds 800 in use and fails.
    if (stripByteCounts_[strip] > file_->size() - start)
      return Fail(Status::ReadFailed);
    strips.resize(start + stripByteCounts_[strip]);
    // The strips are joined without gaps, as Decode finds them by their sizes alone. The address
    // is taken after the resize, which may have moved the bytes.
    Read(stripOffsets_[strip], strips.data() + start, stripByteCounts_[strip]);
  }
  const FaxCodec codec(header_.compression == Compression::Group3 ? FaxCoding::Group3
                                                                  : FaxCoding::ModifiedHuffman);
  // Invalid words and missing rows are reported as a failed read. The rows decoded before that
  // stay in the caller's image.
  return (ok() && codec.Decode(strips, stripByteCounts_, header_.width, image)) || Fail(Status::ReadFailed);
} catch (const std::bad_alloc&) {
  return Fail(Status::OutOfMemory);
}

}  // namespace qvl::cal::imagefile
