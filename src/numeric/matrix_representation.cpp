/*
 * Carries rotations between array buffers and rigid poses. On the way in, samples are copied into
 * matrix_ and tested there; on the way out, matrix_ is copied to the caller's buffer. Both
 * directions share one walk over the buffer, which deals with the sample type, so the two classes
 * work in double throughout.
 */
#include "numeric/matrix_representation.h"

#include "platform/core/buffer.h"

namespace qvl::cal {
namespace {

// Calls visit(sample, index) over the leading order x order block of a floating-point buffer, row by row.
// Returns the buffer, or null, having done nothing, when there is no such block.
template <typename Visit>
const core::ImageBufferInfo* VisitMatrixBuffer(QVL_ID matrixId, int64_t order, Visit visit) {
  const core::ImageBufferInfo* buffer = core::FindBuffer(matrixId);
  if (buffer == nullptr || !buffer->Contains({0, 0, order, order}))
    return nullptr;
  // The type stays the same during the walk, so an unsupported one returns at index 0, before any
  // visit. At order 3, index 5 is row 1, column 2.
  for (int64_t index = 0; index < order * order; ++index) {
    if (buffer->type == core::SampleType::Float32)
      visit(buffer->Row<float>(index / order)[index % order], index);
    else if (buffer->type == core::SampleType::Float64)
      visit(buffer->Row<double>(index / order)[index % order], index);
    else
      return nullptr;
  }
  return buffer;
}

// The result of the walk is dropped: without a usable block, values keep what they held. In a new
// representation those are zeros, which are not orthonormal.
void ReadMatrix(QVL_ID matrixId, int64_t order, std::span<double> values) {
  VisitMatrixBuffer(matrixId, order, [values](auto sample, int64_t index) { values[index] = sample; });
}

void WriteMatrix(QVL_ID matrixId, int64_t order, std::span<const double> values) {
  // Sample is deduced as float or double, and taking it by reference makes the assignment land in
  // the buffer. A Float32 buffer gets the values rounded to single precision.
  const auto store = [values]<typename Sample>(Sample& sample, int64_t index) {
    sample = static_cast<Sample>(values[index]);
  };
  if (const core::ImageBufferInfo* buffer = VisitMatrixBuffer(matrixId, order, store))
    core::MarkWritten(*buffer);
}

}  // namespace

void CRotationMatrixRepresentation::SetFromParameters(QVL_ID matrixId, RotationValues) {
  ReadMatrix(matrixId, 3, matrix_);
  // An orthonormal matrix has determinant +1 or -1, so the sign is enough to tell a reflection:
  // diag(1, 1, -1) passes the first test and fails the second.
  if (!IsOrthonormal(matrix_))
    SetInvalid(u"The rotation matrix is not orthonormal.");
  else if (Determinant3x3(matrix_) < 0)
    SetInvalid(u"The rotation matrix has a negative determinant (it should be +1, not -1).");
}

void CRotationMatrixRepresentation::GetParameters(QVL_ID matrixId, RotationOutputs) const {
  WriteMatrix(matrixId, 3, matrix_);
}

void CRotationMatrixRepresentation::ToRotationTranslation(Matrix3x3& rotation, Point3d& translation) const {
  rotation = matrix_;
  translation = {};
}

// The translation is dropped; ToRotationTranslation then reports zero for it.
void CRotationMatrixRepresentation::FromRotationTranslation(const Matrix3x3& rotation, const Point3d&) {
  matrix_ = rotation;
}

void CHomogeneousMatrixRepresentation::SetFromParameters(QVL_ID matrixId, RotationValues) {
  ReadMatrix(matrixId, 4, matrix_);
  const Matrix3x3 rotation = GetRotationPose(*this).rotation;
  if (!IsOrthonormal(rotation))
    SetInvalid(u"The rotation sub-matrix of the homogeneous matrix is not orthonormal.");
  else if (Determinant3x3(rotation) < 0)
    SetInvalid(u"The rotation sub-matrix has a negative determinant (it should be +1, not -1).");
}

// All 16 elements go out, including a bottom row that came in from a buffer.
void CHomogeneousMatrixRepresentation::GetParameters(QVL_ID matrixId, RotationOutputs) const {
  WriteMatrix(matrixId, 4, matrix_);
}

void CHomogeneousMatrixRepresentation::ToRotationTranslation(Matrix3x3& rotation,
                                                             Point3d& translation) const {
  // Asks for the rotation as stored, so that deviations from orthonormality are not smoothed away.
  const RigidPose pose = PoseFromMatrix4x4(matrix_, /*orthonormalize=*/false);
  rotation = pose.rotation;
  translation = pose.translation;
}

void CHomogeneousMatrixRepresentation::FromRotationTranslation(const Matrix3x3& rotation,
                                                               const Point3d& translation) {
  matrix_ = PoseToMatrix4x4({rotation, translation});
}

}  // namespace qvl::cal
