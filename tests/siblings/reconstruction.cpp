#include <algorithm>

#include "siblings/holding.h"

namespace qvl::test {
namespace {

constexpr int64_t kContextKind = 1313;
constexpr int64_t kDepthCorrection = 2;
constexpr int64_t kStatus = 159;
constexpr int64_t kCalibrated = 768;

constexpr int64_t kHasMatrix = 0x40800000079E;
constexpr int64_t kHasMatrices = 0x40800100079E;
constexpr int64_t kMatrixCount = 0x8000000765;
constexpr int64_t kMatrix = 0x79E;
constexpr int64_t kMatrices = 0x100079E;

core::ObjectType TypeOf(ReconstructionType type) { return core::ObjectType{static_cast<int64_t>(type)}; }

// Of any of this module's objects; null after a report.
Matrix* SystemOf(QVL_ID id) {
  using enum ReconstructionType;
  for (const ReconstructionType type : {Context, Result, PointCloud, Alignment}) {
    if (auto* const object = core::FindObject<Reconstruction>(id, TypeOf(type)))
      return &object->system;
  }
  Require(false);
  return nullptr;
}

}  // namespace

QVL_ID CreateReconstructionObject(ReconstructionType type, const Reconstruction& contents) {
  return Hold(TypeOf(type), contents);
}

Matrix ReconstructionSystem(QVL_ID object) { return *SystemOf(object); }

extern "C" {

QVL_API int64_t Q3dmapInquire(QVL_ID id, int64_t index, int64_t inquireType, void*) {
  const auto* const context = Held<Reconstruction>(id, TypeOf(ReconstructionType::Context));
  if (context == nullptr ||
      !Require(index == Q_DEFAULT && (inquireType == kContextKind || inquireType == kStatus)))
    return 0;
  if (inquireType == kContextKind)
    return context->correctsDepthOnly ? kDepthCorrection : 0;
  return context->calibrated ? kCalibrated : 0;
}

QVL_API void Q3dmapGetResult(QVL_ID id, int64_t index, int64_t resultType, void* value) {
  const auto* const result = Held<Reconstruction>(id, TypeOf(ReconstructionType::Alignment));
  if (result == nullptr || !Require(index == Q_DEFAULT))
    return;
  const std::vector<Matrix>& alignments = result->alignments;
  switch (resultType) {
    case kHasMatrix:
    case kHasMatrices: Answer<int64_t>(value, alignments.empty() ? 0 : 1); break;
    case kMatrixCount: Answer<int64_t>(value, std::ssize(alignments)); break;
    case kMatrix: Answer(value, alignments.at(0)); break;
    case kMatrices: std::ranges::copy(alignments, static_cast<Matrix*>(value)); break;
    default: Require(false);
  }
}

QVL_API void Q3dmapInternalGetCoordinateSystem(QVL_ID id, double* matrix) {
  if (const Matrix* const system = SystemOf(id))
    std::ranges::copy(*system, matrix);
}

QVL_API void Q3dmapInternalSetCoordinateSystem(QVL_ID id, const double* matrix) {
  if (Matrix* const system = SystemOf(id))
    std::copy_n(matrix, system->size(), system->begin());
}

}  // extern "C"
}  // namespace qvl::test
