#include "grid/chessboard/corner_task_pool.h"

namespace qvl::cal::grid {
namespace {

constexpr int64_t kFewestNodesInParallel = 64;

}  // namespace

CornerTaskPool::CornerTaskPool(const CornerLattice& lattice)
    : threads_(std::ssize(lattice.nodes.Elements()), kFewestNodesInParallel) {
  refiners_.reserve(threads_.ReserveSuggestedThreads());
  for (int64_t thread = 0; thread < threads_.threadCount(); ++thread)
    refiners_.emplace_back(lattice.image);
}

}  // namespace qvl::cal::grid
