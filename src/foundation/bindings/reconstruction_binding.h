#pragma once

#include <cstdint>

#include "foundation/bindings/sibling_module.h"
#include "foundation/error_report.h"

namespace qvl::cal {

// The 3D-reconstruction module. A matrix is 16 doubles, [R t; 0 0 0 1] row by row.
struct ReconstructionBinding final : SiblingModuleBinding {
  int64_t (*Q3dmapInquire)(QVL_ID object, int64_t index, int64_t inquireType, void* value) = nullptr;
  void (*Q3dmapGetResult)(QVL_ID result, int64_t index, int64_t resultType, void* value) = nullptr;
  void (*Q3dmapInternalGetCoordinateSystem)(QVL_ID object, double* matrix) = nullptr;
  void (*Q3dmapInternalSetCoordinateSystem)(QVL_ID object, const double* matrix) = nullptr;

  std::u16string_view ModuleName() const override { return u"qvl3dmap.dll"; }
  void Bind() override;
};

// Null when the module cannot be bound.
inline const ReconstructionBinding* Ensure3dmapBinding() {
  return processBinding<ReconstructionBinding>.Ensure();
}

// The same, but reports that.
const ReconstructionBinding* Require3dmapBinding(core::Call* call);

// Whether a 3D-reconstruction context has a coordinate system; reports why not.
bool Validate3dReconstructionContext(core::Call* call, QVL_ID context);

}  // namespace qvl::cal
