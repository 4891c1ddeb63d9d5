#pragma once

#include <cstdint>

#include "foundation/table.h"
#include "numeric/dense_matrix.h"
#include "numeric/status.h"

// Triangular factorisations of square matrices. Output matrices are given their shape.

namespace qvl::cal {

// P A = L U.
struct LuFactors {
  CDenseMatrix lu;           // U on and above the diagonal; L, without its unit diagonal, below
  CTable1D<int64_t> pivots;  // the row that was exchanged with row j when column j was reached
  int64_t parity = 1;        // the sign of P
  bool singular = true;      // the factorisation stopped early, and cannot be solved with
};

// Crout's method, pivoting on each element's size within its own row. Singular for a zero row, which leaves
// lu and pivots as they were, or for a zero pivot, which becomes 1e-20 and ends the factorisation there. A
// may be factors.lu.
NumericStatus LuDecompose(const CDenseMatrix& a, LuFactors& factors);

// x = A^-1 b and X = A^-1 B. The output may be the right-hand side.
void LuBackSubstituteVector(const LuFactors& factors, ConstVectorView b, VectorView x);
void LuBackSubstituteMatrix(const LuFactors& factors, const CDenseMatrix& b, CDenseMatrix& x);

void InvertFromLu(const LuFactors& factors, CDenseMatrix& inverse);

// The parity times the diagonal of lu, whether or not the factorisation finished.
double DeterminantFromLu(const LuFactors& factors);

// Up to this order, determinants and inverses come from closed formulas.
inline constexpr int64_t kLargestClosedFormOrder = 3;

// Factors that are asked for are computed at any order. Above the closed forms, a singular factorisation
// gives 0.
double ComputeDeterminant(const CDenseMatrix& a, LuFactors* factors = nullptr);

// A = L L^T, from the upper triangle of a symmetric A. L may be A. On NotPositiveDefinite it is left
// unfinished: the columns done so far on and below the diagonal, and above it A's upper triangle.
NumericStatus CholeskyDecompose(const CDenseMatrix& a, CDenseMatrix& lower);

}  // namespace qvl::cal
