// Most of libFuzzer's own changes break a stream's chain of items, and are refused at once. These keep the
// chain and put awkward values in the place of stored ones, so that the models get to see them.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "fuzzing.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t capacity);

namespace {

using Limits = std::numeric_limits<double>;

constexpr double kAwkwardDoubles[] = {0,
                                      1,
                                      -1,
                                      1e-9,
                                      1e9,
                                      -1e18,
                                      1e154,
                                      1e-160,
                                      Limits::max(),
                                      Limits::denorm_min(),
                                      Limits::infinity(),
                                      Limits::quiet_NaN()};
constexpr int64_t kAwkwardIntegers[] = {0,   1,    2,  3,         6,         8,         16,
                                        768, 1368, -1, INT32_MAX, INT64_MIN, INT64_MAX, 1LL << 53};
constexpr int kSearchAttempts = 100;

template <typename T>
T Load(const uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

bool LooksLikeACoordinate(const uint8_t* bytes) {
  const double magnitude = std::abs(Load<double>(bytes));
  return magnitude > 1e-4 && magnitude < 1e5;
}

// In the 64-bit layout, a single value follows a length field of 8.
bool FollowsALength(const uint8_t* bytes) {
  return Load<int64_t>(bytes - sizeof(int64_t)) == sizeof(int64_t);
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t capacity, unsigned seed) {
  constexpr size_t kValueSize = 8;
  std::minstd_rand random(seed);
  const auto pick = [&](const auto& values) { return &values[random() % std::size(values)]; };
  if (size <= 2 * kValueSize || random() % 2 == 0)
    return LLVMFuzzerMutate(data, size, capacity);

  for (int attempt = 0; attempt < kSearchAttempts; ++attempt) {
    uint8_t* const value = data + kValueSize + random() % (size - 2 * kValueSize);
    if (LooksLikeACoordinate(value)) {
      // Copying the neighbour makes points coincide, or fall on a line.
      const void* const source =
          random() % 3 == 0 ? static_cast<const void*>(value - kValueSize) : pick(kAwkwardDoubles);
      std::memcpy(value, source, kValueSize);
      break;
    }
    if (FollowsALength(value)) {
      std::memcpy(value, pick(kAwkwardIntegers), kValueSize);
      break;
    }
  }
  return size;
}
