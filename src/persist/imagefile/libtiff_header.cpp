// Reading, checking and writing the fields of a directory through libtiff.
#include <tiffio.h>

#include <algorithm>
#include <new>

#include "persist/imagefile/libtiff_handler.h"

namespace qvl::cal::imagefile {
namespace {

constexpr int32_t kRgbaNever = 0;
constexpr int32_t kRgbaAlways = 2;
constexpr uint32_t kRgbaWidthMultiple = 32;

constexpr int64_t kTiffFileFormat = 4096;  // plus the compression, unless that is none
constexpr uint32_t kDeepestColormap = 16;
constexpr size_t kColormapChannels = 3;

// What a file may decode to: a fixed allowance, and so many bytes for each of its own. LZW comes closest to
// the latter, and a fax passes it only on an empty page of more than 16 megapixels. The factor of plain
// data allows for the unused rows of the last strip.
constexpr int64_t kDecodedAllowance = 2 << 20;
constexpr int64_t kCompressedExpansion = 4096;
constexpr int64_t kPlainExpansion = 2;

template <typename T>
bool IsOneOf(T value, std::initializer_list<T> values) {
  return std::ranges::find(values, value) != values.end();
}

// libtiff stores through the pointer with the tag's own type, which Stored must therefore be.
template <typename Stored, typename Field>
void GetField(TIFF* handle, uint32_t tag, Field& field, decltype(&TIFFGetField) get = TIFFGetField) {
  // A tag that the directory lacks leaves the field as it was, so what ReadImageHeader started
  // header_ with stands.
  if (Stored value{}; get(handle, tag, &value))
    field = static_cast<Field>(value);
}

bool IsSupported(Compression compression) {
  using enum Compression;
  // Unset passes here, and the pixel code's IsPlain then treats it like None.
  return IsOneOf(compression,
                 {Unset, None, ModifiedHuffman, Group3, Group4, Lzw, PackBits, LogLuv, PixarLog, Deflate});
}

// Serves the CanDecompress inquiry alone; whether a directory is accepted is decided by
// IsSupported, through CheckHeader.
bool CanDecompress(Compression compression) {
  using enum Compression;
  return !IsOneOf(compression, {Unset, OldJpeg, Jpeg, AdobeDeflate, Next, ThunderScan, It8Padded});
}

Photometric PhotometricFor(const NewImage& image) {
  using enum Compression;
  // The compression is looked at before the sample count, so Group4 gives MinIsWhite whatever that
  // count is.
  if (IsOneOf(image.compression, {ModifiedHuffman, Group3, Group4, WordAlignedHuffman}))
    return Photometric::MinIsWhite;
  return image.samplesPerPixel == 1 ? Photometric::MinIsBlack : Photometric::Rgb;
}

}  // namespace

// A refusal by CheckHeader is assigned to status_ directly and replaces what stood there, while a
// header that passes leaves status_ alone, so that a failure from before this call is still
// returned.
Status QLibTiffHandler::ReadImageHeader(uint16_t directory) {
  if (handle_ == nullptr)
    return status_;
  if (!TIFFSetDirectory(handle_, directory)) {
    Fail(Status::ReadFailed);
    return status_;
  }
  // Starting from a fresh header keeps values of the directory read before from showing through
  // where this one lacks a tag.
  header_ = {.byteOrder = TIFFIsBigEndian(handle_) ? ByteOrder::BigEndian : ByteOrder::LittleEndian};
  // The length of the colormap follows from bitsPerSample, so the fields must be read first.
  ReadFields();
  ReadColormap();
  ReadResolution();
  if (const Status refusal = CheckHeader(); refusal != Status::Ok)
    status_ = refusal;
  return status_;
}

void QLibTiffHandler::ReadFields() {
  GetField<uint32_t>(handle_, TIFFTAG_IMAGEWIDTH, header_.width);
  GetField<uint32_t>(handle_, TIFFTAG_IMAGELENGTH, header_.length);
  // The defaulted getter supplies what the TIFF standard prescribes for a missing tag, here one
  // bit and one sample.
  GetField<uint16_t>(handle_, TIFFTAG_BITSPERSAMPLE, header_.bitsPerSample, TIFFGetFieldDefaulted);
  GetField<uint16_t>(handle_, TIFFTAG_SAMPLESPERPIXEL, header_.samplesPerPixel, TIFFGetFieldDefaulted);
  GetField<uint32_t>(handle_, TIFFTAG_ROWSPERSTRIP, header_.rowsPerStrip, TIFFGetFieldDefaulted);
  GetField<uint16_t>(handle_, TIFFTAG_COMPRESSION, header_.compression);
  GetField<uint16_t>(handle_, TIFFTAG_ORIENTATION, header_.orientation);
  GetField<uint16_t>(handle_, TIFFTAG_PHOTOMETRIC, header_.photometric);
  GetField<uint16_t>(handle_, TIFFTAG_SAMPLEFORMAT, header_.sampleFormat);
  GetField<uint16_t>(handle_, TIFFTAG_PLANARCONFIG, header_.planarConfiguration);

  // This tag yields two values, the count and a pointer to libtiff's own list, so both must be
  // passed although just the count is kept.
  uint16_t extraSamples = 0;
  const uint16_t* meanings = nullptr;
  TIFFGetField(handle_, TIFFTAG_EXTRASAMPLES, &extraSamples, &meanings);
  header_.extraSamples = extraSamples;
}

// The entries become 8-bit where libtiff keeps them, so that its RGBA interface sees them so too.
void QLibTiffHandler::ReadColormap() {
  colormap_.clear();
  std::array<uint16_t*, kColormapChannels> channels{};
  // libtiff hands out pointers to its own three arrays, each with an entry for every sample value.
  // With 8 bits that is 256 per channel, so colormap_ gets 768 entries, one whole channel after
  // another.
  header_.hasColormap = TIFFGetField(handle_, TIFFTAG_COLORMAP, &channels[0], &channels[1], &channels[2]);
  if (!header_.hasColormap)
    return;
  for (uint16_t* channel : channels) {
    for (uint16_t& entry : std::span(channel, size_t{1} << header_.bitsPerSample)) {
      // The high byte is kept: 0xFFFF becomes 0xFF.
      entry >>= 8;
      colormap_.push_back(entry);
    }
  }
}

// Either both resolutions are converted or neither is; a unit that cannot be converted, or a zero
// in one of them, leaves both as stored and the aspect ratio untouched.
void QLibTiffHandler::ReadResolution() {
  ResolutionUnit unit = ResolutionUnit::Unset;
  GetField<uint16_t>(handle_, TIFFTAG_RESOLUTIONUNIT, unit);
  GetField<float>(handle_, TIFFTAG_XRESOLUTION, header_.xResolution);
  GetField<float>(handle_, TIFFTAG_YRESOLUTION, header_.yResolution);
  const std::optional<double> x = ToDotsPerInch(header_.xResolution, unit);
  const std::optional<double> y = ToDotsPerInch(header_.yResolution, unit);
  if (!x || !y || header_.xResolution == 0 || header_.yResolution == 0)
    return;
  // Must come before the next two lines overwrite the stored values. A stored 300 by 150 gives 2.
  header_.pixelAspectRatio = header_.xResolution / header_.yResolution;
  header_.xResolution = *x;
  header_.yResolution = *y;
}

Status QLibTiffHandler::CheckHeader() const {
  if (header_.samplesPerPixel > kMaximumSamplesPerPixel)
    return Status::TooManySamples;
  if (const Status refusal = CheckSamples(); refusal != Status::Ok)
    return refusal;
  if (!IsSupported(header_.compression))
    return Status::UnsupportedCompression;
  // With a single sample both arrangements come to the same, so the tag is not looked at.
  if (header_.samplesPerPixel > 1 &&
      !IsOneOf(header_.planarConfiguration, {PlanarConfiguration::Contiguous, PlanarConfiguration::Separate}))
    return Status::UnsupportedPlanarConfiguration;
  return Status::Ok;
}

Status QLibTiffHandler::CheckSamples() const {
  using enum Photometric;
  const Photometric photometric = header_.photometric;
  if (header_.colorSamples() == 1) {
    // LogL gets through only by way of libtiff's RGBA conversion, so kRgbaNever refuses it.
    if (!IsOneOf(photometric, {MinIsWhite, MinIsBlack, Palette}) &&
        !(photometric == LogL && UseRgbaInterface()))
      return Status::UnsupportedPhotometric;
    // Beside a single colour sample, extra ones are accepted only interleaved, in strips and with
    // more than one bit each.
    if (header_.extraSamples > 0 &&
        (header_.hasSeparatePlanes() || header_.bitsPerSample == 1 || TIFFIsTiled(handle_)))
      return Status::UnsupportedLayout;
  } else if (photometric != Rgb && !UseRgbaInterface()) {
    return Status::UnsupportedPhotometric;
  }
  return IsSupportedBitDepth(header_.bitsPerSample, header_.samplesPerPixel) ? Status::Ok
                                                                             : Status::UnsupportedBitDepth;
}

// The order of the tests matters: kRgbaAlways wins even over a colormap or 16-bit samples, and so
// does a photometric beyond Palette, such as YCbCr.
bool QLibTiffHandler::UseRgbaInterface() const {
  if (options_.rgbaSetting == kRgbaNever)
    return false;
  if (options_.rgbaSetting == kRgbaAlways || header_.photometric > Photometric::Palette)
    return true;
  // The RGBA raster has 8 bits for each channel, so deeper samples would lose precision there.
  if (IsOneOf(header_.bitsPerSample, {16U, 32U, 64U}) || header_.hasColormap)
    return false;
  // A width of 640 leaves no remainder and takes the RGBA interface; 650 leaves 10 and does not.
  if (header_.samplesPerPixel == 1)
    return header_.width % kRgbaWidthMultiple == 0;
  return !(header_.bitsPerSample == 1 && header_.samplesPerPixel == 3);
}

// The file size is capped before the multiplication so that the result cannot pass INT64_MAX. A
// plain file of 1,000,000 bytes may decode to 2,097,152 + 2 * 1,000,000 = 4,097,152 bytes.
int64_t QLibTiffHandler::MostDecodedBytes(uint64_t fileSize, Compression compression) {
  const int64_t expansion = compression == Compression::None ? kPlainExpansion : kCompressedExpansion;
  const uint64_t largestFile = (INT64_MAX - kDecodedAllowance) / expansion;
  return kDecodedAllowance + expansion * static_cast<int64_t>(std::min(fileSize, largestFile));
}

// ReadPlanes and ReadRgba ask this before they allocate or decode, so that a small file claiming
// huge dimensions is refused. The products are doubles because they could overflow 64 bits. An
// 8-bit image of 10,000 by 10,000 pixels needs 100,000,000 bytes, far more than a plain file of
// 1,000,000 bytes is allowed.
bool QLibTiffHandler::HasPlausibleSize() const {
  if (handle_ == nullptr || header_.width == 0 || header_.length == 0)
    return false;
  // Whole tiles are decoded, however little of each lies inside the image.
  const bool tiled = TIFFIsTiled(handle_);
  const double chunkBytes = tiled ? TIFFTileSize64(handle_) : TIFFStripSize64(handle_);
  const double decodedBytes = chunkBytes * (tiled ? TIFFNumberOfTiles(handle_) : TIFFNumberOfStrips(handle_));
  const double pixelBytes = 1.0 * header_.width * header_.length * header_.bitsPerSample / 8;
  // libtiff returns a size of zero when it cannot compute one, hence the first test.
  return decodedBytes > 0 &&
         std::max(decodedBytes, pixelBytes) <= MostDecodedBytes(FileSize(), header_.compression);
}

// The private block is read only for what the header does not answer. When memory runs out, the
// result is that of an unanswered inquiry, and only error tells the two apart.
double QLibTiffHandler::InquireImageFile(Inquiry inquiry, BlockReadError& error) try {
  error = {};
  if (inquiry == Inquiry::DirectoryCount)
    return directoryCount_;
  if (inquiry == Inquiry::CanDecompress)
    return CanDecompress(header_.compression);
  if (inquiry == Inquiry::Reserved)
    return 0;
  if (const std::optional<double> answer = InquireHeader(header_, inquiry))
    return *answer;
  // A Software tag that cannot be read is no private block.
  const ByteTable software = ReadSoftwareTag().value_or(ByteTable());
  // TIFF stores None as 1, which would otherwise give 4097 instead of 4096. LZW, stored as 5,
  // gives 4101.
  const int64_t compression =
      header_.compression == Compression::None ? 0 : static_cast<int64_t>(header_.compression);
  return InquirePrivateBlock(software, inquiry, kTiffFileFormat + compression);
} catch (const std::bad_alloc&) {
  error = kNoMemoryForBlock;
  return UnansweredInquiry(inquiry);
}

// An earlier failure does not stop it, but it stays the result.
bool QLibTiffHandler::WriteImageHeader(const NewImage& image) {
  if (handle_ == nullptr)
    return Fail(ModeFailure());
  header_.xResolution = image.xResolution;
  header_.yResolution = image.yResolution;
  header_.samplesPerPixel = image.samplesPerPixel;
  if (!IsSupportedBitDepth(image.bitsPerSample))
    return Fail(Status::UnsupportedBitDepth);

  // TIFFSetField is variadic and reads its argument by the tag's type; a 32-bit value suits both
  // the 16-bit and the 32-bit tags set through here, whatever the enum's own width.
  const auto set = [this](uint32_t tag, auto value) {
    TIFFSetField(handle_, tag, static_cast<uint32_t>(value));
  };
  header_.width = image.width;
  header_.length = image.height;
  header_.bitsPerSample = image.bitsPerSample;
  header_.orientation = Orientation::TopLeft;
  set(TIFFTAG_SUBFILETYPE, 0);
  set(TIFFTAG_IMAGEWIDTH, header_.width);
  set(TIFFTAG_IMAGELENGTH, header_.length);
  set(TIFFTAG_ORIENTATION, header_.orientation);
  set(TIFFTAG_BITSPERSAMPLE, header_.bitsPerSample);
  if (image.compression == Compression::Unset)
    return Fail(Status::UnsupportedCompression);

  header_.compression = image.compression;
  header_.photometric = PhotometricFor(image);
  // WritePlanes relies on this when it numbers strips as sample * length + y: with 100 rows, row 5
  // of the second separate plane is strip 105.
  header_.rowsPerStrip = 1;
  header_.planarConfiguration = image.planarConfiguration;
  header_.sampleFormat = SampleFormatOf(image.dataType);
  set(TIFFTAG_COMPRESSION, header_.compression);
  set(TIFFTAG_PHOTOMETRIC, header_.photometric);
  set(TIFFTAG_SAMPLESPERPIXEL, header_.samplesPerPixel);
  set(TIFFTAG_ROWSPERSTRIP, header_.rowsPerStrip);
  if (header_.samplesPerPixel != 1)
    set(TIFFTAG_PLANARCONFIG, header_.planarConfiguration);
  set(TIFFTAG_SAMPLEFORMAT, header_.sampleFormat);
  // A zero in either resolution leaves out the unit and both values.
  if (image.xResolution != 0 && image.yResolution != 0) {
    set(TIFFTAG_RESOLUTIONUNIT, ResolutionUnit::Inch);
    TIFFSetField(handle_, TIFFTAG_XRESOLUTION, header_.xResolution);
    TIFFSetField(handle_, TIFFTAG_YRESOLUTION, header_.yResolution);
  }
  TIFFSetField(handle_, TIFFTAG_ARTIST, "Created with libtiff");
  return ok();
}

// Only libtiff's tag changes, not header_. An empty photometric list is ignored without a failure,
// whereas a colormap that is too short is one.
void QLibTiffHandler::SetImageTag(Tag tag, std::span<const uint16_t> values) {
  if (!CanTransfer())
    return;
  if (tag == Tag::PhotometricInterpretation && !values.empty()) {
    TIFFSetField(handle_, TIFFTAG_PHOTOMETRIC, values.front());
  } else if (tag == Tag::ColorMap) {
    // libtiff takes an entry for every sample value, however many there are.
    const size_t entries = values.size() / kColormapChannels;
    // The depth is tested first because a shift by 64 would be undefined. At 8 bits, 768 values
    // make 256 entries per channel, starting at 0, 256 and 512; 767 make only 255 and are refused.
    if (header_.bitsPerSample > kDeepestColormap || entries < size_t{1} << header_.bitsPerSample)
      Fail(Status::UnsupportedLayout);
    else
      TIFFSetField(handle_, TIFFTAG_COLORMAP, &values[0], &values[entries], &values[2 * entries]);
  }
}

}  // namespace qvl::cal::imagefile
