#pragma once

#include <array>
#include <cstdint>

namespace qvl::cal {

// The minimal-standard Lehmer generator behind a Bays-Durham shuffle. The pose search's results depend on its
// exact sequence, down to the number of uniform draws that each function takes.
class RandomGenerator {
 public:
  // Seeds from the clock.
  RandomGenerator() { ReseedRandomGenerator(0, /*fromClock=*/true); }

  // A seed that is negative as a signed value fixes every later draw. A positive one replaces the state but
  // keeps the shuffle table. Zero takes the clock or, unless `fromClock`, follows on from the last such seed.
  // Returns the new state.
  int32_t ReseedRandomGenerator(uint32_t seed, bool fromClock = false);

  double RandomUniform();  // in (0, 1)
  double RandomUniformInRange(double low, double high);
  double RandomGaussian(double mean, double variance);

  // A test value of either sign, spread over ten decades.
  double RandomSpreadValue();

  int32_t RandomInteger31();  // in [0, 2^31 - 2]
  uint32_t RandomInteger32();
  int64_t RandomInteger64();  // never negative
  uint64_t RandomInteger64Full();
  int64_t RandomIntegerNative() { return RandomInteger64(); }

  // In [low, high], with low <= high.
  int32_t RandomIntegerInRange(int32_t low, int32_t high);
  int64_t RandomInteger64InRange(int64_t low, int64_t high);

  // Uniform draws since the last seeding.
  uint64_t RandomDrawCount() const { return draws_; }

 private:
  void BuildShuffleTable();
  int32_t AdvanceState();
  bool RandomBit() { return RandomInteger31() % 2 != 0; }

  template <typename Integer>
  Integer RandomInRange(Integer low, Integer high, Integer (RandomGenerator::*draw)());

  int32_t state_ = 0;  // not positive: the table is to be built at the next draw
  uint32_t seed_ = 0;
  uint64_t draws_ = 0;
  int32_t last_ = 0;  // the shuffle's last output; zero before the table is built
  std::array<int32_t, 32> table_{};
};

}  // namespace qvl::cal
