#include "numeric/random_generator.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

namespace qvl::cal {
namespace {

RandomGenerator Seeded(int32_t seed) {
  RandomGenerator generator;
  generator.ReseedRandomGenerator(static_cast<uint32_t>(seed));
  return generator;
}

// The values come from a separate model of the generator that uses Schrage's method.
TEST(RandomGenerator, ANegativeSeedFixesTheSequence) {
  RandomGenerator generator;
  generator.RandomUniform();
  generator.ReseedRandomGenerator(static_cast<uint32_t>(-42));
  EXPECT_EQ(generator.RandomUniform(), 0.5280270122587807);
  EXPECT_EQ(generator.RandomInteger31(), 989969772);
  EXPECT_EQ(generator.RandomInteger64(), 59863600481262724);
  EXPECT_EQ(generator.RandomIntegerInRange(5, 5), 5);
  for (const int32_t expected : {1, 0, 0, 1})
    EXPECT_EQ(generator.RandomIntegerInRange(0, 1), expected);
  for (const int32_t expected : {35, 11, 46, 56})
    EXPECT_EQ(generator.RandomIntegerInRange(-5, 94), expected);
  EXPECT_EQ(generator.RandomDrawCount(), 21);
  for (int i = 0; i < 1000; ++i)
    generator.RandomUniform();
  EXPECT_EQ(generator.RandomInteger31(), 1897262601);
}

TEST(RandomGenerator, SurvivesExtremeSeedsAndRanges) {
  using Narrow = std::numeric_limits<int32_t>;
  using Wide = std::numeric_limits<int64_t>;
  for (const int32_t seed : {Narrow::min(), -Narrow::max(), Narrow::max(), 7}) {
    RandomGenerator generator = Seeded(seed);
    RandomGenerator reference = Seeded(-1);
    EXPECT_EQ(generator.RandomIntegerInRange(Narrow::min(), Narrow::max()),
              Narrow::min() + reference.RandomInteger31());
    EXPECT_EQ(generator.RandomInteger64InRange(Wide::min(), Wide::max()),
              Wide::min() + reference.RandomInteger64());
  }
}

// The largest positive seed steps to zero, and the table is built afresh only at the draw after that.
TEST(RandomGenerator, ThePositiveSeedThatStepsToZeroKeepsTheTableForOneDraw) {
  RandomGenerator generator = Seeded(-5);
  for (int i = 0; i < 3; ++i)
    generator.RandomUniform();
  RandomGenerator other = generator;
  generator.ReseedRandomGenerator(std::numeric_limits<int32_t>::max());
  other.ReseedRandomGenerator(1);
  EXPECT_EQ(generator.RandomUniform(), other.RandomUniform());
  EXPECT_EQ(generator.RandomUniform(), Seeded(-1).RandomUniform());
}

// The value is 10^(e - 5) (f + m - 9), from a uniform draw u, e in [0, 10], m in [0, 18], and the fraction f
// of a 31-bit draw over trunc(u (2^31 - 1)) in single precision.
TEST(RandomGenerator, SpreadValuesComeFromTheirDrawsInOrder) {
  for (int32_t seed = -1; seed > -200; --seed) {
    RandomGenerator generator = Seeded(seed), reference = Seeded(seed);
    const double u = reference.RandomUniform();
    const int32_t e = reference.RandomIntegerInRange(0, 10);
    const int32_t m = reference.RandomIntegerInRange(0, 18);
    const auto truncated = static_cast<int32_t>(u * 2147483647.0);
    const double divisor = static_cast<float>(truncated == 0 ? 1 : truncated);
    const double quotient = reference.RandomInteger31() / divisor;
    EXPECT_EQ(generator.RandomSpreadValue(),
              std::pow(10.0, e - 5) * (quotient - std::floor(quotient) + m - 9))
        << seed;
    EXPECT_EQ(generator.RandomDrawCount(), reference.RandomDrawCount());
  }
}

TEST(RandomGenerator, GaussianDrawsHaveTheGivenVariance) {
  constexpr int kCount = 20000;
  RandomGenerator generator = Seeded(-1);
  double sum = 0, squares = 0;
  for (int i = 0; i < kCount; ++i) {
    const double deviation = generator.RandomGaussian(3, 4) - 3;
    sum += deviation;
    squares += deviation * deviation;
  }
  EXPECT_NEAR(sum / kCount, 0, 0.06);  // four standard errors
  EXPECT_NEAR(squares / kCount, 4, 0.16);
}

}  // namespace
}  // namespace qvl::cal
