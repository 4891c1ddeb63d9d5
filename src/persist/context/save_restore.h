// Saving a context to a file or to memory, and getting it back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "api/context/context.h"

namespace qvl::cal {

inline constexpr double kOldestSaveVersion = 8.0;

enum class StreamResult {
  Done = 0,
  Failed = 1,
  RelativeSystemIs3d = 3,  // of an image file whose calibration could otherwise become a uniform context
};

struct StreamOutcome {
  StreamResult result = StreamResult::Failed;
  int64_t size = 0;  // of the stream in bytes; 0 when it came from an image file, and not positive on failure

  bool done() const { return result == StreamResult::Done; }
};

// What to make of an image file that holds both a descriptor and the context that it names.
enum class ImageFileContent : int64_t {
  CalibrationOfImage = Q_DEFAULT,  // a context that converts points as the image does
  EmbeddedContext = Q_EMBEDDED_CONTEXT,
};

// A version is Q_DEFAULT, or 8.0 or later. A 3D context needs 9.0 or later.
bool SupportsVersion(const CCalibrationContext& context, double version);

// A failure leaves an earlier file as it was.
StreamOutcome SaveContextToFile(CCalibrationContext& context, const std::filesystem::path& path,
                                double version);

// A block whose size is not given must hold what MeasureContextStream says for the same version.
StreamOutcome SaveContextToMemory(CCalibrationContext& context, void* block, std::optional<int64_t> blockSize,
                                  double version);
StreamOutcome MeasureContextStream(CCalibrationContext& context, double version = Q_DEFAULT);

// The context is new and without a model, or else stays as it was unless these succeed. A file that holds no
// context's stream is tried as an image file.
StreamOutcome RestoreContextFromFile(CCalibrationContext& context, const std::filesystem::path& path,
                                     ImageFileContent content);
StreamOutcome RestoreContextFromMemory(CCalibrationContext& context, const void* block,
                                       std::optional<int64_t> blockSize);

// The mode of the context that a restore would give.
std::optional<CalibrationMode> InquireStreamObjectType(const std::filesystem::path& path,
                                                       ImageFileContent content);
std::optional<CalibrationMode> InquireStreamObjectType(const void* block, std::optional<int64_t> blockSize);

// The undo of a displacement run. Other operations take no snapshot, and without one nothing is rolled back.
void TakeSessionSnapshot(CCalibrationContext& context, RunOperation operation);
void RollBackSessionSnapshot(CCalibrationContext& context);

}  // namespace qvl::cal
