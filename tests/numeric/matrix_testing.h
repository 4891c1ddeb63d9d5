#pragma once

#include <gmock/gmock.h>

#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

#include "numeric/dense_matrix.h"

namespace qvl::cal {

inline constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

inline CDenseMatrix Matrix(std::initializer_list<std::initializer_list<double>> rows) {
  CDenseMatrix m(std::ssize(rows), std::ssize(*rows.begin()));
  for (int64_t row = 0; row < m.rows(); ++row)
    SetMatrixRow(m, rows.begin()[row], row);
  return m;
}

inline CDenseMatrix RandomMatrix(int64_t rows, int64_t cols, unsigned seed) {
  std::mt19937 engine(seed);
  CDenseMatrix m(rows, cols);
  for (double& element : m.Elements())
    element = std::uniform_real_distribution(-1.0, 1.0)(engine);
  return m;
}

inline CDenseMatrix operator*(CDenseMatrix a, const CDenseMatrix& b) {
  MultiplyMatrices(a, b, a);
  return a;
}

inline CDenseMatrix Transposed(CDenseMatrix m) {
  TransposeMatrix(m, m);
  return m;
}

inline std::vector<double> GetColumn(const CDenseMatrix& m, int64_t column) {
  std::vector<double> values(m.rows());
  GetMatrixColumn(m, column, values);
  return values;
}

inline void PrintTo(const CDenseMatrix& m, std::ostream* out) {
  for (int64_t row = 0; row < m.rows(); ++row)
    *out << testing::PrintToString(std::vector(m[row].begin(), m[row].end()));
}

MATCHER_P2(IsNearMatrix, expected, tolerance, "") {
  return arg.rows() == expected.rows() && arg.cols() == expected.cols() &&
         VectorsNearlyEqual(arg.Elements(), expected.Elements(), tolerance);
}

inline auto IsMatrix(const CDenseMatrix& expected) { return IsNearMatrix(expected, 0); }

inline auto IsNearVector(const std::vector<double>& expected, double tolerance = 1e-12) {
  return testing::Pointwise(testing::DoubleNear(tolerance), expected);
}

}  // namespace qvl::cal
