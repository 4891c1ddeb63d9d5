/*
 * Connects a context to a file or a memory block by choosing the stream and turning the result
 * into a StreamOutcome. Saving and measuring share one path through WriteAndClose, so a measured
 * size comes from the same writing code as the save. Restoring goes through LoadContextStream, and
 * a file that it refuses is tried as an image file. The session snapshot is built from the same
 * memory functions.
 */
#include "persist/context/save_restore.h"

#include "foundation/error_report.h"
#include "persist/context/context_stream.h"
#include "persist/context/image_file_restore.h"
#include "persist/stream/file_stream.h"
#include "persist/stream/memory_stream.h"

namespace qvl::cal {
namespace {

constexpr int64_t kNoSize = -1;

std::optional<int64_t> WriteAndClose(CCalibrationContext& context, CExchangeStream& stream) {
  // The size is taken before closing, and Close runs even when writing failed. A stream that does
  // not close properly counts as a failed save, whatever its size.
  const std::optional<int64_t> size = WriteContextStream(context, stream);
  return stream.Close() ? size : std::nullopt;
}

// The size on failure depends on the caller: 0 for writing to or measuring memory, and -1 for
// saving to a file or restoring from memory.
StreamOutcome OutcomeOf(std::optional<int64_t> size, int64_t sizeOnFailure) {
  return {size ? StreamResult::Done : StreamResult::Failed, size.value_or(sizeOnFailure)};
}

StreamOutcome WriteToMemory(CCalibrationContext& context, void* block, std::optional<int64_t> blockSize,
                            StreamAccessMode mode, double version) {
  if (!SupportsVersion(context, version))
    return {};
  CMemoryExchangeStream stream(block, blockSize, mode, ContextStreamFormat(version));
  return OutcomeOf(WriteAndClose(context, stream), 0);
}

}  // namespace

// The context must have a model. Version 8.5 passes for a 2D context and fails for a 3D one.
// Q_DEFAULT has no branch of its own and passes by comparing as no less than either limit.
bool SupportsVersion(const CCalibrationContext& context, double version) {
  return version >= (context.model->Supports3d() ? kStreamVersion9 : kOldestSaveVersion);
}

StreamOutcome SaveContextToFile(CCalibrationContext& context, const std::filesystem::path& path,
                                double version) {
  // Only a version below the oldest is reported. A 3D context refused for its version gets the
  // failed outcome without a message.
  if (version < kOldestSaveVersion)
    core::ReportError(nullptr, ErrorCode::InvalidStream, u"Unable to save to version prior to QVL 7.5.");
  if (!SupportsVersion(context, version))
    return {};
  CFileExchangeStream stream(path, StreamAccessMode::Write, ContextStreamFormat(version));
  return OutcomeOf(WriteAndClose(context, stream), kNoSize);
}

StreamOutcome SaveContextToMemory(CCalibrationContext& context, void* block, std::optional<int64_t> blockSize,
                                  double version) {
  return WriteToMemory(context, block, blockSize, StreamAccessMode::Write, version);
}

StreamOutcome MeasureContextStream(CCalibrationContext& context, double version) {
  return WriteToMemory(context, nullptr, std::nullopt, StreamAccessMode::SizeOnly, version);
}

StreamOutcome RestoreContextFromFile(CCalibrationContext& context, const std::filesystem::path& path,
                                     ImageFileContent content) {
  CFileExchangeStream stream(path, StreamAccessMode::Read, ContextStreamFormat());
  // A refusal is not reported yet, since the file may still be an image. The error comes only when
  // both attempts have failed.
  if (const std::optional<int64_t> size = LoadContextStream(context, stream))
    return {StreamResult::Done, *size};

  const StreamResult result = RestoreContextFromImageFile(context, path, content);
  if (result != StreamResult::Done)
    core::ReportError(nullptr, ErrorCode::InvalidStream, u"Unable to load from version prior to QVL 7.5.");
  return {result, 0};
}

StreamOutcome RestoreContextFromMemory(CCalibrationContext& context, const void* block,
                                       std::optional<int64_t> blockSize) {
  CMemoryExchangeStream stream(block, blockSize, ContextStreamFormat());
  return OutcomeOf(LoadContextStream(context, stream), kNoSize);
}

std::optional<CalibrationMode> InquireStreamObjectType(const std::filesystem::path& path,
                                                       ImageFileContent content) {
  CFileExchangeStream stream(path, StreamAccessMode::Read, ContextStreamFormat());
  // Only a stream that failed to open leads to the image file. One that opens but holds no context
  // gives an empty result.
  return stream.failed() ? InquireImageFileCalibrationType(path, content) : ReadStoredMode(stream);
}

std::optional<CalibrationMode> InquireStreamObjectType(const void* block, std::optional<int64_t> blockSize) {
  CMemoryExchangeStream stream(block, blockSize, ContextStreamFormat());
  return ReadStoredMode(stream);
}

void TakeSessionSnapshot(CCalibrationContext& context, RunOperation operation) {
  if (!IsDisplacement(operation))
    return;
  CTable1D<unsigned char>& snapshot = context.runSnapshot;
  // The table is sized before its data pointer is taken. A failed measurement has size 0 and so
  // leaves an empty snapshot.
  snapshot.SetTableCount(MeasureContextStream(context).size, Contents::Discard);
  SaveContextToMemory(context, snapshot.data(), snapshot.count(), Q_DEFAULT);
}

void RollBackSessionSnapshot(CCalibrationContext& context) {
  RestoreContextFromMemory(context, context.runSnapshot.data(), context.runSnapshot.count());
}

}  // namespace qvl::cal
