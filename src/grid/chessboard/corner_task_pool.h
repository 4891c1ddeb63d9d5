#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "foundation/setting_guard.h"
#include "grid/chessboard/corner_lattice.h"
#include "grid/chessboard/corner_refiner.h"
#include "transform/points/parallel_runner.h"

namespace qvl::cal::grid {

// Where the tasks of one step run.
enum class CornerSpread {
  AcrossThreads,
  OnThisThread,  // for tasks too light to be worth waking the others
};

// Threads, each with a refiner of its own, and the lists that take the tasks' results: all set up once for
// the passes over one lattice, and reused by every step. While the pool exists this thread may spread its
// work over the platform's threads.
class CornerTaskPool {
 public:
  explicit CornerTaskPool(const CornerLattice& lattice);
  ~CornerTaskPool() { threads_.ReleaseTaskThreads(); }  // first, so that others may have them sooner
  CornerTaskPool(const CornerTaskPool&) = delete;
  CornerTaskPool& operator=(const CornerTaskPool&) = delete;

  int64_t threadCount() const { return threads_.threadCount(); }

  // Returns task(refiner, key) for every key, each thread taking one contiguous block of them. The results
  // stay until the next step whose results are of the same type.
  template <typename Task>
  const auto& RunCornerTasks(std::span<const LatticeKey> keys, CornerSpread spread, const Task& task) {
    auto& results = ResultsOf<std::invoke_result_t<Task, CornerRefiner&, LatticeKey>>();
    results.resize(keys.size());
    const auto block = [&](int64_t thread, IndexRange range) {
      for (int64_t i = range.start; i < range.start + range.length; ++i)
        results[i] = task(refiners_[thread], keys[i]);
    };
    if (spread == CornerSpread::AcrossThreads)
      threads_.Run(std::ssize(keys), block);
    else
      block(0, {0, std::ssize(keys)});
    return results;
  }

 private:
  template <typename Result>
  std::vector<Result>& ResultsOf() {
    if constexpr (std::is_same_v<Result, std::optional<Point2d>>) {
      return pointResults_;
    } else {
      static_assert(std::is_same_v<Result, std::optional<double>>, "a task gives a point or a value");
      return valueResults_;
    }
  }

  // Before the holder, whose suggestion it allows: a caller that checks its parameters has turned the
  // setting off, and the corners would otherwise be refined on its thread alone.
  ApplicationSettingEnableGuard multiProcessing_;
  CTaskGroupHolder threads_;
  std::vector<CornerRefiner> refiners_;
  std::vector<std::optional<Point2d>> pointResults_;
  std::vector<std::optional<double>> valueResults_;
};

}  // namespace qvl::cal::grid
