// Two more things that every calibration that a restore, a load or an import accepts must do, seen through
// the public calls alone: each value that it answers is one that the value's control takes, and what it
// saves restores to a context that saves the same bytes.
#pragma once

#include <qvl/qvl.h>
#include <qvl/qvlcal.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qvl::test {

namespace oracle {

// The values that a file may hold, by the control that sets each.
inline constexpr int64_t kContextControls[] = {Q_CAMERA_FOCAL_SCALE,
                                               Q_CAMERA_ASPECT,
                                               Q_CAMERA_PRINCIPAL_X,
                                               Q_CAMERA_PRINCIPAL_Y,
                                               Q_CAMERA_SLANT,
                                               Q_CAMERA_DISTORTION,
                                               Q_CAMERA_SPARE_1,
                                               Q_CAMERA_SPARE_2,
                                               Q_CAMERA_SPARE_PAIR_1,
                                               Q_CAMERA_SPARE_PAIR_2,
                                               Q_POSE_METHOD,
                                               Q_POSE_ITERATION_MODE,
                                               Q_POSE_FIXED_ITERATIONS,
                                               Q_POSE_FIXED_SAMPLE_SIZE,
                                               Q_POSE_ITERATION_BUDGET,
                                               Q_POSE_MAX_SAMPLE_SIZE,
                                               Q_POSE_OUTLIER_COUNT,
                                               Q_POSE_CONFIDENCE,
                                               Q_POSE_SAMPLE_COST,
                                               Q_POSE_THRESHOLD_TYPE,
                                               Q_POSE_THRESHOLD,
                                               Q_WORLD_POINT_SYSTEM,
                                               Q_TOOL_LINK,
                                               Q_GRID_HINT_PIXEL_X,
                                               Q_GRID_HINT_PIXEL_Y,
                                               Q_USER_OFFSET_X,
                                               Q_USER_OFFSET_Y,
                                               Q_USER_SCALE_X,
                                               Q_USER_SCALE_Y,
                                               Q_STORED_CHOICE_1,
                                               Q_STORED_CHOICE_2,
                                               Q_STORED_SWITCH_1,
                                               Q_STORED_SWITCH_2,
                                               Q_KEEP_WARP_MAPS,
                                               Q_CORRECTION_MODE,
                                               Q_WARP_MAP_FORMAT,
                                               Q_GRID_DOT_POLARITY,
                                               Q_RELATIVE_ANGLE_CCW,
                                               Q_GRID_PARTIAL,
                                               Q_GRID_FIDUCIAL,
                                               Q_GRID_HINT_ANGLE_X,
                                               Q_GRID_SHAPE};
inline constexpr int64_t kImageControls[] = {Q_IMAGE_OFFSET_X, Q_IMAGE_OFFSET_Y, Q_Z_REFERENCE,
                                             Q_EXTRA_VALUE};

// Empty when the save fails. Reports left by earlier calls are dropped first.
inline std::vector<uint8_t> Saved(QVL_ID context) {
  QvlTakeError(nullptr, 0);
  int64_t size = 0;
  QcalStreamA(nullptr, Q_DEFAULT, Q_INQUIRE_SIZE_BYTE, Q_MEMORY, Q_DEFAULT, Q_DEFAULT, &context, &size);
  std::vector<uint8_t> block(size);
  if (size > 0)
    QcalStreamA(block.data(), Q_DEFAULT, Q_STORE, Q_MEMORY, Q_DEFAULT, Q_DEFAULT, &context, nullptr);
  return QvlTakeError(nullptr, 0) == 0 ? block : std::vector<uint8_t>();
}

}  // namespace oracle

// Empty when the control of every value that the object answers takes the value back; otherwise the first
// control that refuses it. Each is set to what it answered, which leaves it as it was; a control that is
// refused for another reason, such as an accumulation in progress, says nothing of the value.
inline std::string RefusedValue(QVL_ID contextOrImage) {
  const auto takes = [&](int64_t type) {
    double value = 0;
    QcalInquire(contextOrImage, type, &value);
    if (QvlTakeError(nullptr, 0) != 0)
      return true;  // not a value of this object
    QcalControlDouble(contextOrImage, type, value);
    std::string text(4096, '\0');
    QvlTakeError(text.data(), text.size());
    return text.find("Invalid control value.") == std::string::npos;
  };
  for (const auto& controls : {std::span<const int64_t>(oracle::kContextControls),
                               std::span<const int64_t>(oracle::kImageControls)}) {
    for (const int64_t type : controls) {
      if (!takes(type))
        return "control " + std::to_string(type) + " refuses the value that it answers";
    }
  }
  return {};
}

// Empty when the context's save restores to one that saves the same bytes; otherwise what went wrong.
inline std::string UnstableSave(QVL_ID context) {
  std::vector<uint8_t> saved = oracle::Saved(context);
  if (saved.empty())
    return "the context cannot be saved";
  QVL_ID restored = Q_NULL;
  QcalStreamA(saved.data(), Q_DEFAULT, Q_RESTORE, Q_MEMORY, Q_DEFAULT, Q_DEFAULT, &restored, nullptr);
  if (QvlTakeError(nullptr, 0) != 0 || restored == Q_NULL)
    return "its save is not restored";
  const std::vector<uint8_t> again = oracle::Saved(restored);
  QcalFree(restored);
  return again == saved ? std::string() : "its save restores to a context that saves other bytes";
}

}  // namespace qvl::test
