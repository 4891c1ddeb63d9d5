// Random arguments: mostly the ordinary ones, so that a call gets past its checks, and now and then the
// worst.
#pragma once

#include <qvl/qvl.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "support/scene.h"

namespace qvl::test {

class HostileValues {
 public:
  // The seed also decides how often an argument is hostile.
  explicit HostileValues(uint64_t seed) : random_(seed), hostility_(OneOf({0.01, 0.03, 0.06, 0.12})) {}

  bool Chance(double probability) { return random_.Uniform(0, 1) < probability; }
  bool Strikes() { return Chance(hostility_); }
  int64_t Between(int64_t low, int64_t high) {
    return low + static_cast<int64_t>(random_.Bits() % static_cast<uint64_t>(high - low + 1));
  }
  double Uniform(double low, double high) { return random_.Uniform(low, high); }

  template <class Range>
  const auto& Among(const Range& choices) {
    return std::data(choices)[Between(0, std::ssize(choices) - 1)];
  }
  template <class T = int64_t>
  T OneOf(std::initializer_list<T> choices) {
    return Among(choices);
  }

  double WorstReal() {
    return OneOf<double>({NAN,   NAN,   INFINITY, -INFINITY, DBL_MAX,   -DBL_MAX, DBL_MIN,  DBL_TRUE_MIN,
                          0,     -0.0,  -1,       1e300,     1e-300,    1e155,    -1e-155,  1e30,
                          1e-30, 1e-9,  0x1p31,   -0x1p31,   0x1p53,    0x1p63,   -0x1p63,  0x1p62,
                          9e18,  -9e18, 90,       180,       Q_DEFAULT, Q_NONE,   Q_UNKNOWN});
  }
  int64_t WorstInteger() {
    return OneOf<int64_t>({0, -1, 1, 2, 3, INT32_MAX, INT32_MIN, int64_t{1} << 32, int64_t{1} << 53,
                           INT64_MAX, INT64_MAX - 1, INT64_MIN, INT64_MIN + 1, Q_DEFAULT, Q_NONE, Q_UNKNOWN});
  }

  // Each of these gives the ordinary value unless hostility strikes.
  double Real(double ordinary) { return Strikes() ? WorstReal() : ordinary; }
  double Real(double low, double high) { return Real(Uniform(low, high)); }
  int64_t Integer(int64_t ordinary) { return Strikes() ? WorstInteger() : ordinary; }
  int64_t Integer(int64_t low, int64_t high) { return Integer(Between(low, high)); }
  int64_t Code(std::initializer_list<int64_t> choices) { return Garble(Among(choices)); }
  int64_t Garble(int64_t code) {
    if (!Strikes())
      return code;
    return Chance(0.5) ? WorstInteger() : code ^ (int64_t{1} << Between(0, 30));
  }
  template <class T>
  T* Pointer(T* ordinary) {
    return Strikes() ? nullptr : ordinary;
  }

  // Never more than an array holds, which no library could tell.
  int64_t Count(int64_t held) {
    return Strikes() ? OneOf<int64_t>({0, -1, INT32_MIN, INT64_MIN, Between(0, held)}) : held;
  }

  // A flag to add, or nothing.
  int64_t Option(int64_t flag, double probability = 0.25) { return Chance(probability) ? flag : 0; }

 private:
  RandomSource random_;
  double hostility_;
};

}  // namespace qvl::test
