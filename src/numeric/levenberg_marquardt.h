#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/table.h"
#include "numeric/dense_matrix.h"
#include "numeric/matrix_decomposition.h"
#include "numeric/normal_equations.h"

namespace qvl::cal {

// One byte for each parameter: zero holds it at its starting value. An empty mask leaves all of them free.
using ParameterMask = std::span<const uint8_t>;

// A run ends at the first of these that it reaches, or when the cost is zero or NaN.
struct SolverLimits {
  int64_t maximumEvaluations = 100;  // calls of Residuals
  int64_t maximumIterations = 100;   // accepted steps
  int64_t maximumStalls = 2;         // stalled trials since the last real improvement
  double relativeTolerance = 1e-4;   // a trial that changes the cost by less than this fraction has stalled
  double dampingBound = 1e7;
  double dampingFactor = 2;  // divides the damping after an accepted step and multiplies it after any other
};

// Minimises the cost |r(x)|^2 / 2 for the residuals r that a derived class supplies.
//
// Each trial is x - s with (J^T J + damping I) s = J^T r. One that lowers the cost is accepted and divides
// the damping by its factor. Any other multiplies it, and the new value comes on top of what the diagonal
// already carries.
class LevenbergMarquardtSolver {
 public:
  virtual ~LevenbergMarquardtSolver() = default;

  // Cannot fail: when no step helps, the result is the start. The caller judges it by its cost.
  void MinimizeLeastSquares(ConstVectorView start, ParameterMask mask = {});

  SolverLimits limits;

  // The outcome of the last run.
  const CTable1D<double>& solution() const { return current_; }
  double cost() const { return cost_; }
  int64_t evaluationCount() const { return evaluationCount_; }
  int64_t iterationCount() const { return iterationCount_; }

 protected:
  // Sizes and fills the residuals. Their number must not change during a run.
  virtual void Residuals(ConstVectorView parameters, CTable1D<double>& residuals) = 0;

  // Fills jacobian[residual][parameter], which arrives with its shape; the columns of fixed parameters may be
  // skipped. The last call of Residuals had the same parameters. Returning false asks for finite
  // differences for the rest of the run.
  virtual bool Jacobian(ConstVectorView parameters, CDenseMatrix& jacobian, ParameterMask mask) = 0;

 private:
  void Start(ConstVectorView start, ParameterMask mask);
  double Evaluate(ConstVectorView parameters, CTable1D<double>& residuals);
  void ComputeJacobian(ParameterMask mask);
  void NumericJacobian();
  void FormNormalEquations();
  void SolveDampedStep(VectorView step);
  void CountStall(double trialCost);
  bool HasReachedALimit() const;

  CTable1D<double> current_;
  std::vector<int64_t> freeParameters_;
  std::vector<int64_t> fixedParameters_;
  CTable1D<double> residuals_;
  std::vector<double> differenceSteps_;
  CDenseMatrix jacobian_;
  NormalEquations normalEquations_;
  CMatrixDecomposition decomposition_;
  bool analytic_ = true;  // whether the problem supplies its own derivatives
  double cost_ = 0;
  double damping_ = 0;
  int64_t evaluationCount_ = 0;
  int64_t iterationCount_ = 0;
  int64_t stallCount_ = 0;
};

}  // namespace qvl::cal
