/*
 * Binds the edge finder's functions by name and shares the one binding across the process.
 */
#include "foundation/bindings/edge_binding.h"

namespace qvl::cal {

// Each line both stores the address and clears the base class's complete_ if there is none.
void EdgeFinderBinding::Bind() {
  QVL_BIND(QedgeAlloc);
  QVL_BIND(QedgeAllocResult);
  QVL_BIND(QedgeCalculate);
  QVL_BIND(QedgeControlInt64);
  QVL_BIND(QedgeControlDouble);
  QVL_BIND(QedgeFree);
  QVL_BIND(QedgeGetResult);
  QVL_BIND(QedgeMask);
  QVL_BIND(QedgeSelect);
}

const EdgeFinderBinding* EnsureEdgeFinderBinding() { return processBinding<EdgeFinderBinding>.Ensure(); }

}  // namespace qvl::cal
