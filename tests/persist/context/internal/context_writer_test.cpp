// The writer's own refusals, for states of a context that the public calls do not let a caller make.
#include <gmock/gmock.h>

#include <cmath>

#include "persist/context/context_stream.h"
#include "persist/stream/memory_stream.h"

namespace qvl::cal {
namespace {

std::optional<int64_t> MeasureStream(CCalibrationContext& context, double version = Q_DEFAULT) {
  CMemoryExchangeStream sizer(nullptr, 0, StreamAccessMode::SizeOnly, ContextStreamFormat(version));
  return WriteContextStream(context, sizer);
}

// A reader refuses each of these, so a save of them could never be loaded again.
TEST(ContextWriter, RefusesWhatNoReaderWouldTake) {
  for (const CoordinateSystemValue system : kStoredSystems) {
    CCalibrationContext context(Q_HOST_SYSTEM);
    RecreateCalibrationModel(context, CalibrationMode::Perspective);
    ASSERT_TRUE(MeasureStream(context));
    RigidPose pose;
    pose.translation.y = NAN;
    context.descriptor.SetPose(system, pose);
    EXPECT_FALSE(MeasureStream(context)) << static_cast<int64_t>(system);
  }

  CCalibrationContext camera(Q_HOST_SYSTEM);
  RecreateCalibrationModel(camera, CalibrationMode::Camera);
  camera.cameraParameters.focalScale = 0;
  ASSERT_TRUE(MeasureStream(camera));  // An uncalibrated camera projects nothing.
  camera.model->calibrated = true;
  EXPECT_FALSE(MeasureStream(camera));

  // The 32-bit layout cannot hold this offset, and would leave its item out.
  CCalibrationContext region(Q_HOST_SYSTEM);
  RecreateCalibrationModel(region, CalibrationMode::Uniform);
  region.descriptor.imageOffsetX = int64_t{1} << 40;
  EXPECT_TRUE(MeasureStream(region));
  EXPECT_FALSE(MeasureStream(region, 8.5));
}

}  // namespace
}  // namespace qvl::cal
