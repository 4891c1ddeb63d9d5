/*
 * Produces a repeatable stream of pseudo-random numbers, in which every public draw comes down to
 * RandomUniform. That function swaps the newest Lehmer state into a shuffle table and returns the
 * entry it displaced, building the table first when the state is not positive or nothing has been
 * drawn yet. The integer, range and Gaussian functions are layered on top, so a change in how many
 * draws one of them takes, or in what order, shifts all the values that follow.
 */
#include "numeric/random_generator.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace qvl::cal {
namespace {

constexpr int64_t kModulus = 2147483647;  // 2^31 - 1
constexpr int64_t kMultiplier = 16807;
constexpr double kInverseModulus = 4.656612875245797e-10;
constexpr int32_t kValuesPerTableEntry = 1 << 26;
constexpr int kWarmUpSteps = 8;
constexpr uint32_t kBit31 = 0x80000000;
constexpr uint64_t kBit63 = uint64_t{1} << 63;

uint32_t NextSeed(uint32_t seed) {
  constexpr uint32_t kSeedMultiplier = 1664525;
  constexpr uint32_t kSeedIncrement = 1013904223;
  return seed * kSeedMultiplier + kSeedIncrement;
}

}  // namespace

int32_t RandomGenerator::ReseedRandomGenerator(uint32_t seed, bool fromClock) {
  draws_ = 0;
  if (seed == 0) {
    seed_ = NextSeed(fromClock || seed_ == 0 ? static_cast<uint32_t>(std::time(nullptr)) : seed_);
    // Setting the top bit makes the state negative, which forces a new shuffle table at the next
    // draw. seed_ keeps the value without that bit, for the next zero seed to continue from.
    seed = seed_ | kBit31;
  }
  state_ = static_cast<int32_t>(seed);
  return state_;
}

int32_t RandomGenerator::AdvanceState() {
  // The multiplier is 64 bits wide, so the product cannot overflow. A state of 1 steps to 16807
  // and then to 282475249.
  state_ = static_cast<int32_t>(state_ * kMultiplier % kModulus);
  return state_;
}

// A state of minus the modulus would make every entry zero; like any other unusable one it becomes 1. (The
// modulus itself steps to zero, which rebuilds the table at the draw after.)
void RandomGenerator::BuildShuffleTable() {
  state_ = state_ < 0 && state_ > -kModulus ? -state_ : 1;
  for (int step = 0; step < kWarmUpSteps; ++step)
    AdvanceState();
  std::generate(table_.rbegin(), table_.rend(), [this] { return AdvanceState(); });
  last_ = table_.front();
}

double RandomGenerator::RandomUniform() {
  ++draws_;
  if (state_ <= 0 || last_ == 0)
    BuildShuffleTable();
  // The previous output picks the entry: it lies below 2^31, so dividing by 2^26 gives an index
  // from 0 to 31. The entry must be read before the new state overwrites it.
  int32_t& entry = table_[last_ / kValuesPerTableEntry];
  last_ = entry;
  entry = AdvanceState();
  return 1 - last_ * kInverseModulus;
}

double RandomGenerator::RandomUniformInRange(double low, double high) {
  return low + RandomUniform() * (high - low);
}

// Marsaglia's polar method.
double RandomGenerator::RandomGaussian(double mean, double variance) {
  double x = 0, y = 0, squaredRadius = 0;
  while (squaredRadius == 0 || squaredRadius >= 1) {
    x = 2 * RandomUniform() - 1;
    y = 2 * RandomUniform() - 1;
    squaredRadius = x * x + y * y;
  }
  const double factor = std::sqrt(-2 * variance * std::log(squaredRadius) / squaredRadius);
  // The method yields two values, of which one is kept at random. That choice takes three uniform
  // draws, on top of two for each attempt in the loop.
  return factor * (RandomIntegerInRange(0, 1) == 1 ? x : y) + mean;
}

double RandomGenerator::RandomSpreadValue() {
  constexpr int32_t kLargestExponent = 5;
  constexpr int32_t kLargestDigit = 9;
  const double divisor = static_cast<float>(std::max(RandomInteger31(), 1));
  const int32_t exponent = RandomIntegerInRange(0, 2 * kLargestExponent);
  const int32_t digit = RandomIntegerInRange(0, 2 * kLargestDigit);
  // With exponent 7, digit 3 and a quotient of 2.25, the result is 10^2 * (0.25 + 3 - 9) = -575.
  const double quotient = RandomInteger31() / divisor;
  return std::pow(10.0, exponent - kLargestExponent) *
         (quotient - std::floor(quotient) + digit - kLargestDigit);
}

int32_t RandomGenerator::RandomInteger31() { return static_cast<int32_t>(RandomUniform() * kModulus); }

uint32_t RandomGenerator::RandomInteger32() {
  const auto lowBits = static_cast<uint32_t>(RandomInteger31());
  return RandomBit() ? lowBits | kBit31 : lowBits;
}

int64_t RandomGenerator::RandomInteger64() {
  // Drawn in a statement of its own, because the operands of | have no fixed order of evaluation
  // and the sequence would then depend on the compiler.
  const int64_t lowHalf = RandomInteger32();
  return int64_t{RandomInteger31()} << 32 | lowHalf;
}

uint64_t RandomGenerator::RandomInteger64Full() {
  const auto lowBits = static_cast<uint64_t>(RandomInteger64());
  return RandomBit() ? lowBits | kBit63 : lowBits;
}

// The width of the range is taken modulo 2^64, where it cannot overflow.
template <typename Integer>
Integer RandomGenerator::RandomInRange(Integer low, Integer high, Integer (RandomGenerator::*draw)()) {
  const uint64_t width = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
  if (width == 0)
    return low;
  // A range of two values takes three uniform draws for either integer type, while a range of one
  // value takes none.
  if (width == 1)
    return RandomInteger64() % 2 == 0 ? high : low;
  const auto value = static_cast<uint64_t>((this->*draw)());
  // For low -3 and high 4 the width is 7, and a draw of 21 gives 21 % 8 = 5, hence 2. At the full
  // 64-bit width, width + 1 would wrap to zero, but then value <= width holds and the remainder is
  // not taken.
  return static_cast<Integer>(static_cast<uint64_t>(low) + (value <= width ? value : value % (width + 1)));
}

int32_t RandomGenerator::RandomIntegerInRange(int32_t low, int32_t high) {
  return RandomInRange(low, high, &RandomGenerator::RandomInteger31);
}

int64_t RandomGenerator::RandomInteger64InRange(int64_t low, int64_t high) {
  return RandomInRange(low, high, &RandomGenerator::RandomInteger64);
}

}  // namespace qvl::cal
