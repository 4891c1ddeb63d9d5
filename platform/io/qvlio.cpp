/*
 * Moves images between TIFF files and buffers for the public calls QbufImport and QbufExport,
 * which check their arguments before a file is touched. An import reads the TIFF header, then the
 * private block if the flags ask for one, then the pixels, and last attaches the calibration to
 * the new buffer. An export first puts the calibration into the private block, then writes header,
 * block and pixels in that order and closes the file. Failures are reported through Refuse, and a
 * failed import gives Q_NULL.
 */
#include <qvl/qvlcal.h>
#include <qvl/qvlio.h>

#include <span>
#include <vector>

#include "foundation/error_report.h"
#include "persist/stream/memory_stream.h"
#include "platform/core/calibration_service.h"
#include "platform/io/tiff_pixels.h"
#include "platform/os/text.h"

namespace qvl::io {
namespace {

using namespace cal::imagefile;
using cal::ErrorCode;
using cal::Refuse;

// A classic TIFF's offsets have 32 bits. This leaves room for the strip tables and the private block.
constexpr int64_t kMostClassicPixelBytes = int64_t{3} << 30;

bool CheckArguments(const char* path, int64_t flags) {
  if (path == nullptr)
    return Refuse(nullptr, ErrorCode::InvalidParameter, u"Invalid filename pointer.");
  // Whole values are compared, not single bits, so a combination outside these three is refused.
  return flags == Q_DEFAULT || flags == Q_QVL || flags == Q_QVL + Q_WITH_CALIBRATION ||
         Refuse(nullptr, ErrorCode::InvalidParameter, u"Invalid control flag.");
}

bool WithCalibration(int64_t flags) { return (flags & Q_WITH_CALIBRATION) != 0; }

core::ObjectType KindOf(const TiffPrivateHeader& block) {
  // The attribute comes from the file. A value other than these two falls back to Image, so an
  // unknown number is never cast to an object type.
  if (block.attribute == attribute::kArray || block.attribute == attribute::kLookupTable)
    return core::ObjectType{block.attribute};
  return core::ObjectType::Image;
}

// QcalStream trusts a block's own header for its size, so the stream is first opened within the real one.
QVL_ID RestoreEmbeddedContext(std::span<std::byte> stream) {
  // Stays Q_NULL when the check below fails, which AttachCalibration takes as a failed restore.
  QVL_ID context = Q_NULL;
  if (!cal::CMemoryExchangeStream(stream.data(), stream.size()).failed())
    QcalStreamW(stream.data(), Q_DEFAULT, Q_RESTORE, Q_MEMORY, Q_DEFAULT, Q_DEFAULT, &context, nullptr);
  return context;
}

// The ID in the file's record belonged to the process that wrote it.
bool AttachCalibration(QVL_ID image, TiffPrivateHeader& block) {
  // A view of block.table2, not a copy: setRecordContextId changes the block's own bytes, and the
  // changed record is then attached.
  const std::span<std::byte> table = std::as_writable_bytes(std::span(block.table2));
  const core::CalibrationServiceTable* const services = core::CalibrationServices();
  if (table.empty())
    return true;
  cal::IdHolder context(block.streamOffset != 0 ? RestoreEmbeddedContext(table.subspan(block.streamOffset))
                                                : Q_NULL);
  // The order matters: the record must name the restored context before it is attached. Without an
  // embedded context the ID written is that of an empty holder, which replaces the stale one from
  // the file.
  if ((block.streamOffset != 0 && !context) || !services ||
      !services->setRecordContextId(table, context.heldId()) || !core::AttachCalibrationRecord(image, table))
    return false;
  // The image's own systems and pixel size take part in its conversions.
  if (const core::Descriptor* const attached = core::AttachedDescriptor(image);
      attached != nullptr && !services->isSoundCalibration(*attached))
    return false;
  // The context leaves the holder only after every check has passed. The early returns above leave
  // it with the holder.
  if (context)
    core::KeepContextWhileNamed(context.Detach());
  return true;
}

bool StoreCalibration(QVL_ID image, TiffPrivateHeader& block) {
  const core::Descriptor* const descriptor = core::AttachedDescriptor(image);
  // An image without calibration is no failure. The table stays empty, and AttachCalibration in
  // turn accepts an empty table as nothing to attach.
  if (descriptor == nullptr)
    return true;
  const std::vector<std::byte> table =
      core::GetCalibrationRecord(image, Q_DEFAULT, core::RecordContent::DescriptorAndContext);
  const int64_t recordSize =
      core::CalibrationServices()->getRecordSize(*descriptor, Q_DEFAULT, core::RecordContent::DescriptorOnly);
  const auto* const bytes = reinterpret_cast<const uint8_t*>(table.data());
  block.table2.assign(bytes, bytes + table.size());
  // The context stream follows the record directly. With a record of 200 bytes and a table of 500,
  // the stream starts at 200; a table of exactly 200 bytes has no stream and gets 0.
  block.streamOffset = std::ssize(table) > recordSize ? static_cast<int32_t>(recordSize) : 0;
  return !table.empty();
}

std::u16string_view WhyNotRead(Status status) {
  switch (status) {
    case Status::CannotOpen: return u"The file cannot be opened.";
    case Status::UnsupportedCompression:
      return u"The file's compression (such as JPEG, or Deflate with code 8) is not supported. "
             u"Save it uncompressed or with LZW.";
    case Status::OutOfMemory: return u"There is not enough memory for it.";
    case Status::UnsupportedBitDepth:
    case Status::UnsupportedPhotometric:
    case Status::UnsupportedPlanarConfiguration:
    case Status::UnsupportedLayout:
    case Status::TooManySamples: return u"The file's pixel format is not supported.";
    default: return u"The file is damaged, or is no TIFF file of a supported kind.";
  }
}

QVL_ID Import(const char* path, int64_t flags) {
  QLibTiffHandler tiff(path);
  const bool opened = tiff.ReadImageHeader() == Status::Ok;
  BlockReadError blockError;
  // With Q_DEFAULT, or a file that did not open, a default block stands in. An empty optional
  // therefore means that reading the block itself failed.
  std::optional<TiffPrivateHeader> block =
      opened && flags != Q_DEFAULT ? tiff.ReadPrivateHeader(blockError) : TiffPrivateHeader();
  cal::CBufferIdHolder image = opened && block ? ReadPixels(tiff, KindOf(*block)) : cal::CBufferIdHolder();
  // Just the last branch detaches the image. After either refusal the holder still has it, and
  // control falls through to Q_NULL.
  if (!image)
    Refuse(nullptr, ErrorCode::InvalidStream, u"Unable to import the image file.",
           WhyNotRead(blockError.ok() ? tiff.status() : Status::OutOfMemory));
  else if (WithCalibration(flags) && !AttachCalibration(image.heldId(), *block))
    Refuse(nullptr, ErrorCode::InvalidStream, u"The calibration in the image file is damaged.");
  else
    return image.Detach();
  return Q_NULL;
}

bool WriteFile(const char* path, const core::ImageBufferInfo& buffer, int64_t flags) {
  // The TIFF description holds both sizes in 32 bits, and the casts in ShapeOf would cut a larger
  // one: 4294967297 would become 1.
  if (buffer.width > UINT32_MAX || buffer.height > UINT32_MAX)
    return false;
  const NewImage image = DescribeBuffer(buffer);
  TiffPrivateHeader block = {.dataType = image.dataType,
                             .bitDepth = static_cast<uint8_t>(image.bitsPerSample),
                             .attribute = static_cast<int64_t>(buffer.kind)};
  // Done before the handler exists, so a calibration that cannot be stored leaves an earlier file
  // of that name as it was.
  if (WithCalibration(flags) && !StoreCalibration(buffer.id, block))
    return false;

  // For example, 40000 x 30000 pixels in 3 bands of one byte make 3.6e9 bytes, above the limit of
  // 3221225472, and need the large format; 30000 x 30000 make 2.7e9 and stay classic.
  const int64_t pixelBytes = buffer.width * buffer.height * buffer.bands * core::BytesPerSample(buffer.type);
  QLibTiffHandler tiff(path, {.mode = OpenMode::Write, .largeFile = pixelBytes > kMostClassicPixelBytes});
  // Each step runs only if the one before it succeeded, and a failure of Close counts as a failed
  // export.
  return tiff.WriteImageHeader(image) && tiff.WritePrivateHeader(block, flags) && WritePixels(tiff, buffer) &&
         tiff.Close();
}

// A narrow name is UTF-8. One that is not names a file that no other call could name again, and the save of
// a context refuses it too.
void Export(const char* path, QVL_ID image, int64_t flags) {
  const core::ImageBufferInfo* const buffer = core::FindBuffer(image);
  if (buffer == nullptr)
    Refuse(nullptr, ErrorCode::InvalidParameter, u"The identifier does not name a buffer.");
  else if (!os::FromUtf8(path) || !WriteFile(path, *buffer, flags))
    Refuse(nullptr, ErrorCode::InvalidStream, u"Unable to export the image to the specified file.");
}

}  // namespace
}  // namespace qvl::io

using namespace qvl;

QVL_ID QbufImport(const char* path, int64_t flags) {
  return core::RunPublicCall(
      [&]() -> QVL_ID { return io::CheckArguments(path, flags) ? io::Import(path, flags) : Q_NULL; });
}

void QbufExport(const char* path, QVL_ID image, int64_t flags) {
  core::RunPublicCall([&] {
    if (io::CheckArguments(path, flags))
      io::Export(path, image, flags);
  });
}
