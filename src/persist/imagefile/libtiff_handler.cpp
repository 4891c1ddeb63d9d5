// Opening and closing, libtiff's messages, and the Software tag.
#include "persist/imagefile/libtiff_handler.h"

#include <fcntl.h>
#include <tiffio.h>

#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/registry/settings.h"
#include "persist/imagefile/tiff_memory_stream.h"
#include "platform/os/file.h"

namespace qvl::cal::imagefile {
namespace {

constexpr size_t kMessageCapacity = 2048;

struct MessageRule {
  std::string_view text;
  Status status;
  std::string_view furtherText = {};
};

// The first that matches decides.
constexpr MessageRule kMessageRules[] = {
    {"Sorry, can not handle image", Status::UnsupportedLayout},
    {"Invalid YCbCr subsampling", Status::UnsupportedLayout},
    {"cannot handle zero strip size", Status::UnsupportedLayout},
    {"Sorry, LogLuv data must have", Status::UnsupportedLayout},
    {"Sorry, can not handle LogLuv images with", Status::UnsupportedLayout},
    {"Sorry, can not handle separated image with", Status::UnsupportedLayout},
    {"Sorry, can not handle RGB image with", Status::UnsupportedLayout},
    {"Sorry, can not handle contiguous data with", Status::UnsupportedLayout},
    {"PixarLog compression can't handle", Status::UnsupportedLayout},
    {"Missing needed PhotometricInterpretation tag", Status::UnsupportedPhotometric},
    {"Missing required", Status::UnsupportedPhotometric, "Colormap"},
    {"photometric interpretation", Status::UnsupportedPhotometric},
    {"encoding is not implemented", Status::UnsupportedCompression},
    {"compression support is not configured", Status::UnsupportedCompression},
    {"Cannot open", Status::CannotOpen},
    {"Maximum TIFF file size exceeded", Status::FileTooLarge},
};

std::optional<Status> ClassifyMessage(std::string_view message) {
  for (const MessageRule& rule : kMessageRules) {
    if (message.find(rule.text) != message.npos && message.find(rule.furtherText) != message.npos)
      return rule.status;
  }
  return std::nullopt;
}

// Empty for a byte order that does not exist.
std::string ModeText(const AdapterOptions& options) {
  if (options.mode == OpenMode::Read)
    return "rm";  // Not mapped: a file that another process cut short would end this one with a signal.
  if (options.mode == OpenMode::Append)
    return "a";
  if (options.byteOrder != ByteOrder::LittleEndian && options.byteOrder != ByteOrder::BigEndian)
    return {};
  return std::string(options.byteOrder == ByteOrder::BigEndian ? "wb" : "wl") +
         (options.largeFile ? "8" : "");
}

bool TransferRaw(TIFF* handle, TIFFReadWriteProc transfer, int64_t offset, void* bytes, int64_t count) {
  const thandle_t file = TIFFClientdata(handle);
  const TIFFSeekProc seek = TIFFGetSeekProc(handle);
  const toff_t position = seek(file, 0, SEEK_CUR);
  const bool done =
      seek(file, offset, SEEK_SET) == static_cast<toff_t>(offset) && transfer(file, bytes, count) == count;
  seek(file, position, SEEK_SET);
  return done;
}

}  // namespace

QLibTiffHandler::QLibTiffHandler(const AdapterOptions& options) : options_(options) {
  if (!options_.rgbaSetting)
    options_.rgbaSetting = ReadLibTiffRgbaSetting();
  header_.byteOrder = options.byteOrder;
}

QLibTiffHandler::QLibTiffHandler(const std::filesystem::path& path, const AdapterOptions& options)
    : QLibTiffHandler(options) {
  if (options.mode == OpenMode::Write)
    Open(replacement_.emplace(path).scratchPath());
  else if (options.mode == OpenMode::Append || os::File::Open(path, os::FileAccess::Read))
    Open(path);
  else
    Fail(Status::CannotOpen);
}

QLibTiffHandler::~QLibTiffHandler() { Close(); }

Status QLibTiffHandler::OpenInputMemoryStream(std::span<const uint8_t> input) {
  if (ok() && handle_ == nullptr) {
    options_.mode = OpenMode::Read;
    memoryStream_ = std::make_unique<TiffMemoryStream>(input);
    Open({});
  }
  return status_;
}

Status QLibTiffHandler::OpenOutputMemoryStream(ByteTable& output) {
  if (ok() && handle_ == nullptr) {
    if (options_.mode != OpenMode::Append) {
      options_.mode = OpenMode::Write;
      output.clear();
    }
    memoryStream_ = std::make_unique<TiffMemoryStream>(output);
    Open({});
  }
  return status_;
}

void QLibTiffHandler::Open(const std::filesystem::path& path) {
  const std::string mode = ModeText(options_);
  const std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> openOptions(TIFFOpenOptionsAlloc(),
                                                                                     TIFFOpenOptionsFree);
  if (mode.empty() || !openOptions) {
    Fail(ModeFailure());
    return;
  }
  TIFFOpenOptionsSetErrorHandlerExtR(openOptions.get(), OnTiffError, this);
  TIFFOpenOptionsSetWarningHandlerExtR(openOptions.get(), OnTiffWarning, this);
  handle_ = memoryStream_ ? memoryStream_->Open(mode.c_str(), openOptions.get())
                          : TIFFOpenExt(path.c_str(), mode.c_str(), openOptions.get());
  if (handle_ == nullptr) {
    std::error_code ignored;
    if (!memoryStream_ && !std::filesystem::is_regular_file(path, ignored))
      status_ = Status::CannotOpen;  // libtiff's message no longer says so.
    Fail(ModeFailure());
    return;
  }

  if (options_.mode == OpenMode::Read) {
    CountDirectories();
    return;
  }
  // Also before appending, where libtiff would follow a cycle for ever.
  if (const std::optional<std::vector<DirectoryPlace>> directories = Structure().ListDirectories())
    directoryCount_ = std::ssize(*directories);
  else
    Fail(ModeFailure());
}

// From the directory that is current to the last one that libtiff reads; what it finds wrong with a later one
// reaches the status through its message.
void QLibTiffHandler::CountDirectories() {
  const tdir_t current = TIFFCurrentDirectory(handle_);
  directoryCount_ = 1;
  while (TIFFReadDirectory(handle_))
    ++directoryCount_;
  TIFFSetDirectory(handle_, current);
}

bool QLibTiffHandler::Close() {
  if (handle_ == nullptr) {
    replacement_.reset();
    return ok();
  }
  if (options_.mode != OpenMode::Read) {
    if (ok() && (header_.width == 0 || !TIFFWriteDirectory(handle_) || !PatchSoftwareTag()))
      Fail(Status::WriteFailed);
    TIFFSetMode(handle_, O_RDONLY);  // Or closing would add the directory of a failed image to the file.
  }
  TIFFClose(std::exchange(handle_, nullptr));
  if (replacement_ && ok() && !replacement_->Commit())
    Fail(Status::WriteFailed);
  replacement_.reset();
  return ok();
}

int QLibTiffHandler::OnTiffError(tiff*, void* adapter, const char*, const char* format, va_list arguments) {
  auto& self = *static_cast<QLibTiffHandler*>(adapter);
  std::array<char, kMessageCapacity> message{};
  std::vsnprintf(message.data(), message.size(), format, arguments);
  self.status_ = ClassifyMessage(message.data()).value_or(self.ModeFailure());
  return 1;  // Handled: libtiff's process-wide handler is not to print it.
}

int QLibTiffHandler::OnTiffWarning(tiff*, void*, const char*, const char*, va_list) { return 1; }

bool QLibTiffHandler::Fail(Status status) {
  if (ok())
    status_ = status;
  return false;
}

Status QLibTiffHandler::ModeFailure() const {
  return options_.mode == OpenMode::Read ? Status::ReadFailed : Status::WriteFailed;
}

bool QLibTiffHandler::CanTransfer() { return (ok() && handle_ != nullptr) || Fail(ModeFailure()); }

int64_t QLibTiffHandler::FileSize() const {
  return static_cast<int64_t>(TIFFGetSizeProc(handle_)(TIFFClientdata(handle_)));
}

TiffStructure QLibTiffHandler::Structure() const {
  const auto read = [handle = handle_](int64_t offset, void* bytes, int64_t count) {
    return TransferRaw(handle, TIFFGetReadProc(handle), offset, bytes, count);
  };
  return {read, FileSize()};
}

// libtiff cuts a text at its first NUL, so the private block goes round it in both directions.
std::optional<ByteTable> QLibTiffHandler::ReadSoftwareTag() {
  if (handle_ == nullptr)
    return std::nullopt;
  const auto directoryOffset = static_cast<int64_t>(TIFFCurrentDirOffset(handle_));
  const std::optional<ByteRange> range = Structure().FindByteValue(directoryOffset, Tag::Software);
  if (!range)
    return std::nullopt;
  ByteTable value(range->size);
  if (!value.empty() &&
      !TransferRaw(handle_, TIFFGetReadProc(handle_), range->offset, value.data(), range->size))
    return std::nullopt;
  return value;
}

std::optional<TiffPrivateHeader> QLibTiffHandler::ReadPrivateHeader(BlockReadError& error) try {
  error = {};
  const std::optional<ByteTable> software = ReadSoftwareTag();
  return software ? DecodePrivateBlock(*software, header_.sampleFormat) : std::nullopt;
} catch (const std::bad_alloc&) {
  error = kNoMemoryForBlock;
  return std::nullopt;
}

bool QLibTiffHandler::WritePrivateHeader(const TiffPrivateHeader& privateHeader, int64_t fileFormat) try {
  if (!CanTransfer())
    return false;
  std::optional<ByteTable> block = EncodePrivateBlock(privateHeader, fileFormat);
  if (!block)
    return Fail(Status::FileTooLarge);
  pendingBlock_ = std::move(*block);
  const std::string placeholder(pendingBlock_.size() - 1, ' ');
  return TIFFSetField(handle_, TIFFTAG_SOFTWARE, placeholder.c_str()) || Fail(Status::WriteFailed);
} catch (const std::bad_alloc&) {
  return Fail(Status::OutOfMemory);
}

bool QLibTiffHandler::PatchSoftwareTag() {
  if (pendingBlock_.empty())
    return true;
  const TiffStructure structure = Structure();
  const std::optional<std::vector<DirectoryPlace>> directories = structure.ListDirectories();
  if (!directories || directories->empty())
    return false;
  const std::optional<ByteRange> range = structure.FindByteValue(directories->back().offset, Tag::Software);
  return range && range->size == std::ssize(pendingBlock_) &&
         TransferRaw(handle_, TIFFGetWriteProc(handle_), range->offset, pendingBlock_.data(), range->size);
}

}  // namespace qvl::cal::imagefile
