#pragma once

#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "foundation/setting_guard.h"
#include "grid/chessboard/corner_lattice.h"
#include "grid/chessboard/corner_refiner.h"
#include "transform/points/parallel_runner.h"

namespace qvl::cal::grid {

// Threads, each with a refiner of its own, that stay reserved for all the passes over one lattice.
class CornerTaskPool {
 public:
  explicit CornerTaskPool(const CornerLattice& lattice);

  // Returns task(refiner, key) for every key. Each thread takes one contiguous block of them.
  template <typename Task>
  auto RunCornerTasks(std::span<const LatticeKey> keys, const Task& task) {
    std::vector<std::invoke_result_t<Task, CornerRefiner&, LatticeKey>> results(keys.size());
    threads_.Run(std::ssize(keys), [&](int64_t thread, IndexRange block) {
      for (int64_t i = block.start; i < block.start + block.length; ++i)
        results[i] = task(refiners_[thread], keys[i]);
    });
    return results;
  }

 private:
  ApplicationSettingEnableGuard multiProcessing_;
  CTaskGroupHolder threads_;
  std::vector<CornerRefiner> refiners_;
};

}  // namespace qvl::cal::grid
