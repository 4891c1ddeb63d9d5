#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "numeric/dense_matrix.h"

namespace qvl::cal {

// J^T J and J^T r of a least-squares problem, for the columns of its free parameters. The other columns give
// zero rows and columns, whatever J holds there.
//
// The sums run over blocks of rows, with the free columns of a block gathered side by side and four partial
// sums at a time, so that every sum reads contiguous memory. That order is not the plain one, row after row;
// either lies within m eps sum_k |J_ki J_kj| of the exact sum, so they are within twice that of each other.
class NormalEquations {
 public:
  void Form(const CDenseMatrix& jacobian, ConstVectorView residuals, std::span<const int64_t> freeColumns);

  CDenseMatrix normal;           // n x n: J^T J
  std::vector<double> gradient;  // n: J^T r

 private:
  CDenseMatrix columnBlock_;
};

}  // namespace qvl::cal
