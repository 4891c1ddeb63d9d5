#include "api/context/finite_answers.h"

#include <algorithm>
#include <span>

namespace qvl::cal {
namespace {

// v - v is 0 for a number and NaN for an infinity or a NaN, and a sum of zeros stays 0. Four sums side by
// side let the compiler use vector instructions.
bool AreAllFinite(const double* values, int64_t count, int64_t stride) {
  std::array<double, 4> sums{};
  int64_t i = 0;
  for (; i + 4 <= count; i += 4) {
    for (int64_t lane = 0; lane < 4; ++lane) {
      const double value = values[(i + lane) * stride];
      sums[lane] += value - value;
    }
  }
  for (; i < count; ++i)
    sums[0] += values[i * stride] - values[i * stride];
  return sums[0] + sums[1] + sums[2] + sums[3] == 0;
}

// Outputs side by side, as x, y pairs are, are read in one pass.
bool AreAllFinite(std::span<const StridedOutput> outputs, int64_t count) {
  const bool interleaved = outputs.size() >= 2 && outputs[0].stride == 2 && outputs[1].stride == 2 &&
                           outputs[1].values == outputs[0].values + 1;
  if (interleaved && !AreAllFinite(outputs[0].values, 2 * count, 1))
    return false;
  return std::ranges::all_of(outputs.subspan(interleaved ? 2 : 0), [count](const StridedOutput& output) {
    return AreAllFinite(output.values, count, output.stride);
  });
}

}  // namespace

int64_t MarkUnconvertiblePoints(int64_t count, const std::array<StridedOutput, 3>& outputs) {
  std::array<StridedOutput, 3> written{};
  const auto end = std::copy_if(outputs.begin(), outputs.end(), written.begin(),
                                [](const StridedOutput& output) { return output.values != nullptr; });
  const std::span<const StridedOutput> arrays(written.begin(), end);
  if (AreAllFinite(arrays, count))
    return 0;

  int64_t marked = 0;
  for (int64_t i = 0; i < count; ++i) {
    const bool finite = std::ranges::all_of(
        arrays, [i](const StridedOutput& output) { return std::isfinite(output.values[i * output.stride]); });
    if (finite)
      continue;
    for (const StridedOutput& output : arrays)
      output.values[i * output.stride] = kUnconvertible;
    ++marked;
  }
  return marked;
}

}  // namespace qvl::cal
