#pragma once

#include "numeric/status.h"
#include "numeric/vector.h"

namespace qvl::cal {

// The singular value decomposition A = U diag(w) V^T of an m x n matrix, behind every other form of it here.
//
// The method works on columns, so the matrices are stored column by column (read by rows, they are the
// transposes): `a` holds m x n values and becomes U, `v` receives n x n and `w` gives n by its length. The
// singular values are not negative and not sorted. When m < n, n - m of them are zero, with zero columns in
// U.
//
// Returns NoConvergence, with a partial result, when a value does not settle or is not finite.
NumericStatus GolubReinschSvd(VectorView a, VectorView w, VectorView v);

// The same with work space for the superdiagonal, at least as long as `w`, in place of an allocation.
NumericStatus GolubReinschSvd(VectorView a, VectorView w, VectorView v, VectorView superdiagonal);

}  // namespace qvl::cal
