#include "models/uniform_model.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "api/context/context.h"
#include "foundation/error_report.h"
#include "models/uniform_fit.h"
#include "numeric/vector.h"
#include "persist/stream/stream_sequences.h"

namespace qvl::cal {
namespace {

using enum CoordinateSystemValue;

enum class UniformItem : int32_t { PixelToWorld = 74, WorldToPixel = 75 };

std::optional<PlanarTransform2x3> ReadTransform(CExchangeStream& stream, UniformItem item) {
  const std::vector<double> m = ReadDoubleArray(stream, item).value_or(std::vector<double>());
  if (m.size() != ElementsOf({}).size() || !AreAllFinite(m))
    return std::nullopt;
  return PlanarTransform2x3{m[0], m[1], m[2], m[3], m[4], m[5]};
}

// The product of the two differs from the identity by rounding only, relative to the sizes of the terms that
// make each element: an inverse computed in doubles is that close, and a stored pair that is not would
// convert with one and save the other. Terms below the smallest normal double, as a turn by a subnormal angle
// gives, keep fewer digits, so a difference below it is rounding too.
bool AreInverses(const PlanarTransform2x3& a, const PlanarTransform2x3& b) {
  constexpr double kRounding = 1e-9;
  constexpr double kSubnormalRounding = std::numeric_limits<double>::min();
  const double rowsOfA[2][3] = {{a.m00, a.m01, a.m02}, {a.m10, a.m11, a.m12}};
  const double rowsOfB[3][3] = {{b.m00, b.m01, b.m02}, {b.m10, b.m11, b.m12}, {0, 0, 1}};
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      double sum = 0, size = 0;
      for (int k = 0; k < 3; ++k) {
        sum += rowsOfA[row][k] * rowsOfB[k][column];
        size += std::abs(rowsOfA[row][k] * rowsOfB[k][column]);
      }
      if (!(std::abs(sum - (row == column ? 1 : 0)) <= kRounding * size + kSubnormalRounding))
        return false;
    }
  }
  return true;
}

}  // namespace

void CUniformTransformationModel::Accept(const PlanarTransform2x3& pixelToWorld,
                                         const PlanarTransform2x3& worldToPixel) {
  pixelToWorld_ = pixelToWorld;
  worldToPixel_ = worldToPixel;
  status = CalibrationStatus::Calibrated;
}

void CUniformTransformationModel::Calibrate(RunOperation /*operation*/) {
  const CalibrationPointRecord* const record = ownerContext_.LastRecord();
  if (const auto fit = record ? FitUniformTransform(record->pixelPoints, record->worldPoints) : std::nullopt)
    return Accept(fit->forward, fit->inverse);
  status = CalibrationStatus::NumericalFailure;
  core::ReportError(nullptr, ErrorCode::CalibrationError, u"Internal numerical problem.");
}

void CUniformTransformationModel::SetUniformTransform(const PlanarSimilarity& similarity) {
  const PlanarTransformPair transforms = BuildPlanarSimilarity(similarity, 0, 0);
  Accept(transforms.forward, transforms.inverse);
}

// The image's transforms lead to its relative system, and the model's to the absolute one.
void CUniformTransformationModel::SetPlanarTransforms(const PlanarTransform2x3& worldToPixel,
                                                      const PlanarTransform2x3& pixelToWorld,
                                                      ImageCalibrationDescriptor& descriptor) {
  Accept(ComposePlanarTransforms(pixelToWorld, PlanarPartOf(descriptor.Pose(Relative))),
         ComposePlanarTransforms(PlanarPartOf(descriptor.InversePose(Relative)), worldToPixel));
  descriptor.constantPixelSize = true;
  UpdateDescriptorTransform(descriptor);
  SetDescriptorPlanarTransform(descriptor, worldToPixel, pixelToWorld);
}

void CUniformTransformationModel::RefreshDescriptorTransform(ImageCalibrationDescriptor& descriptor) const {
  const Point2d tool = ToolDisplacement(descriptor);
  PlanarTransform2x3 relativeToWorld = PlanarPartOf(descriptor.Pose(Relative));
  relativeToWorld.m02 -= tool.x;
  relativeToWorld.m12 -= tool.y;

  // The model's pixels are those of the context's own descriptor; an image's may lie elsewhere.
  const ImageCalibrationDescriptor& own = ownerContext_.descriptor;
  PlanarTransform2x3 relativeToPixel = ComposePlanarTransforms(relativeToWorld, worldToPixel_);
  relativeToPixel.m02 -= static_cast<double>(descriptor.imageOffsetX - own.imageOffsetX);
  relativeToPixel.m12 -= static_cast<double>(descriptor.imageOffsetY - own.imageOffsetY);

  descriptor.constantPixelSize = true;
  UpdateDescriptorTransform(descriptor);
  SetDescriptorPlanarTransform(descriptor, relativeToPixel);
}

bool CUniformTransformationModel::SaveParameters(CExchangeStream& stream) const {
  return WriteDoubleArray(stream, ElementsOf(pixelToWorld_), UniformItem::PixelToWorld) &&
         WriteDoubleArray(stream, ElementsOf(worldToPixel_), UniformItem::WorldToPixel);
}

bool CUniformTransformationModel::RestoreParameters(CExchangeStream& stream) {
  const auto pixelToWorld = ReadTransform(stream, UniformItem::PixelToWorld);
  const auto worldToPixel = ReadTransform(stream, UniformItem::WorldToPixel);
  if (!pixelToWorld || !worldToPixel || !AreInverses(*pixelToWorld, *worldToPixel))
    return false;
  Accept(*pixelToWorld, *worldToPixel);
  return true;
}

}  // namespace qvl::cal
