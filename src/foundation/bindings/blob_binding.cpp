/*
 * Fills the blob module's function table by exported name and hands out the one binding that the
 * process shares.
 */
#include "foundation/bindings/blob_binding.h"

namespace qvl::cal {

// The order is free, but one name that cannot be found fails the whole binding.
void BlobBinding::Bind() {
  QVL_BIND(QblobAllocFeatureList);
  QVL_BIND(QblobAllocResult);
  QVL_BIND(QblobCalculate);
  QVL_BIND(QblobControlInt64);
  QVL_BIND(QblobControlDouble);
  QVL_BIND(QblobDraw);
  QVL_BIND(QblobFill);
  QVL_BIND(QblobFree);
  QVL_BIND(QblobGetNumber);
  QVL_BIND(QblobGetResult);
  QVL_BIND(QblobGetResultSingle);
  QVL_BIND(QblobGetRuns);
  QVL_BIND(QblobReconstruct);
  QVL_BIND(QblobSelect);
  QVL_BIND(QblobSelectFeature);
}

const BlobBinding* EnsureBlobBinding() { return processBinding<BlobBinding>.Ensure(); }

}  // namespace qvl::cal
