#include "grid/chessboard/corner_task_pool.h"

namespace qvl::cal::grid {
namespace {

constexpr int64_t kFewestNodesInParallel = 64;

}  // namespace

// Where more than one thread is worth having, the pool takes as many as there are nodes, or as it can get.
CornerTaskPool::CornerTaskPool(const CornerLattice& lattice)
    : threads_(std::ssize(lattice.nodes.Elements()), kFewestNodesInParallel) {
  const int64_t nodes = std::ssize(lattice.nodes.Elements());
  refiners_.reserve(threads_.ReserveThreadsFor(nodes));
  for (int64_t thread = 0; thread < threads_.threadCount(); ++thread)
    refiners_.emplace_back(lattice.image);
  pointResults_.reserve(nodes);
  valueResults_.reserve(nodes);
}

}  // namespace qvl::cal::grid
