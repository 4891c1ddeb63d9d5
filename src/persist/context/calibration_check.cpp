#include "persist/context/calibration_check.h"

#include <vector>

#include "transform/points/point_list.h"

namespace qvl::cal {
namespace {

constexpr int kLatticeSteps = 4;  // 5 x 5 pixels, the corners among them

void AppendImageLattice(std::vector<Point2d>& pixels) {
  constexpr double kStep = (kProbeImageSide - 1) / kLatticeSteps;
  for (int row = 0; row <= kLatticeSteps; ++row) {
    for (int column = 0; column <= kLatticeSteps; ++column)
      pixels.push_back({column * kStep, row * kStep});
  }
}

// Whether no point came out as an infinity or a NaN.
bool ConvertsToFinite(const CCalibrationContext& context, Direction direction,
                      const ImageCalibrationDescriptor& descriptor, const std::vector<Point2d>& source,
                      std::vector<Point2d>& destination) {
  // Without options: those that reject points would hide what a caller who gives none gets.
  destination.resize(source.size());
  return CountNonFiniteConversions(context, direction, &descriptor, source, destination, /*options=*/0) == 0;
}

}  // namespace

bool ConvertsToFiniteValues(const CCalibrationContext& context,
                            const ImageCalibrationDescriptor& descriptor) {
  if (!context.model || !context.model->calibrated)
    return true;
  std::vector<Point2d> pixels;
  std::vector<Point2d> world;
  for (const CalibrationPointRecordTable* const records :
       {&context.calibrationRecords, &context.displacementRecords}) {
    for (const CalibrationPointRecord& record : *records) {
      pixels.insert(pixels.end(), record.pixelPoints.begin(), record.pixelPoints.end());
      world.insert(world.end(), record.worldPoints.begin(), record.worldPoints.end());
    }
  }
  const CalibrationPointRecord* const last = context.LastRecord();
  if (last == nullptr || last->pointCount == 0 || descriptor.constantPixelSize)
    AppendImageLattice(pixels);

  std::vector<Point2d> shown, projected;
  if (!ConvertsToFinite(context, Direction::PixelToWorld, descriptor, pixels, shown))
    return false;
  for (const Point2d point : shown) {
    if (IsConverted(point))
      world.push_back(point);
  }
  return ConvertsToFinite(context, Direction::WorldToPixel, descriptor, world, projected);
}

}  // namespace qvl::cal
