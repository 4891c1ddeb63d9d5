// Taking a calibration from the private block of a TIFF file.
#pragma once

#include <filesystem>
#include <optional>

#include "api/context/context.h"
#include "persist/context/save_restore.h"

namespace qvl::cal {

// An image with a constant pixel size gives a uniform context, and any other its embedded context in the
// image's own coordinate systems. A failure leaves the context as it was.
StreamResult RestoreContextFromImageFile(CCalibrationContext& context, const std::filesystem::path& path,
                                         ImageFileContent content);

std::optional<CalibrationMode> InquireImageFileCalibrationType(const std::filesystem::path& path,
                                                               ImageFileContent content);

}  // namespace qvl::cal
