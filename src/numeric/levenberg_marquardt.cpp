#include "numeric/levenberg_marquardt.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace qvl::cal {
namespace {

constexpr double kInitialDamping = 1;

// Finite differences start at a fraction of each parameter, and then aim at a fixed mean change of a
// residual. A parameter that moves no residual is given a huge step, which the next Jacobian brings down to
// the largest.
constexpr double kInitialRelativeStep = 1e-7;
constexpr double kTargetResidualChange = 1e-8;
constexpr double kZeroStep = 1e-16;
constexpr double kSmallestStep = 1e-10;
constexpr double kLargestStep = 0.1;
constexpr double kNegligibleSensitivity = 1e-16;
constexpr double kStepWithoutSensitivity = 1e20;

// A step that is almost zero becomes the smallest positive one; any other keeps its sign within the range.
double StepInRange(double step) {
  const double magnitude = std::abs(step);
  if (magnitude < kZeroStep)
    return kSmallestStep;
  const double sign = step > 0 ? 1 : step < 0 ? -1 : 0;
  if (magnitude < kSmallestStep)
    return sign * kSmallestStep;
  if (magnitude >= kLargestStep)
    return sign * kLargestStep;
  return step;
}

// Summed row by row, in order.
double ColumnSumOfMagnitudes(const CDenseMatrix& m, int64_t column) {
  double sum = 0;
  for (int64_t row = 0; row < m.rows(); ++row)
    sum += std::abs(m[row][column]);
  return sum;
}

}  // namespace

void LevenbergMarquardtSolver::MinimizeLeastSquares(ConstVectorView start, ParameterMask mask) {
  std::vector<double> trial(start.begin(), start.end());
  std::vector<double> step(trial.size());
  Start(trial, mask);
  ComputeJacobian(mask);
  FormNormalEquations();

  do {
    SolveDampedStep(step);
    SubtractVectors(current_, step, trial);
    const double trialCost = Evaluate(trial, residuals_);
    CountStall(trialCost);
    if (!(trialCost < cost_)) {
      damping_ *= limits.dampingFactor;
      continue;
    }

    ++iterationCount_;
    std::ranges::copy(trial, current_.begin());
    cost_ = trialCost;
    ComputeJacobian(mask);
    FormNormalEquations();
    damping_ /= limits.dampingFactor;
  } while (!HasReachedALimit());
}

void LevenbergMarquardtSolver::Start(ConstVectorView start, ParameterMask mask) {
  const int64_t count = std::ssize(start);
  current_.SetTableCount(count, Contents::Discard);
  std::ranges::copy(start, current_.begin());
  freeParameters_.clear();
  differenceSteps_.resize(count);
  fixedParameters_.clear();
  for (int64_t i = 0; i < count; ++i) {
    (mask.empty() || mask[i] != 0 ? freeParameters_ : fixedParameters_).push_back(i);
    differenceSteps_[i] = kInitialRelativeStep * std::abs(start[i]);
  }

  evaluationCount_ = iterationCount_ = stallCount_ = 0;
  damping_ = kInitialDamping;
  analytic_ = true;
  cost_ = Evaluate(current_, residuals_);
  jacobian_.SetMatrixSize(std::ssize(residuals_), count);
}

double LevenbergMarquardtSolver::Evaluate(ConstVectorView parameters, CTable1D<double>& residuals) {
  Residuals(parameters, residuals);
  ++evaluationCount_;
  return VectorSquaredNorm(residuals) / 2;
}

// A fixed parameter's column is zero, whatever the problem wrote there.
void LevenbergMarquardtSolver::ComputeJacobian(ParameterMask mask) {
  analytic_ = analytic_ && Jacobian(current_, jacobian_, mask);
  if (!analytic_)
    NumericJacobian();
  for (const int64_t i : fixedParameters_) {
    for (int64_t row = 0; row < jacobian_.rows(); ++row)
      jacobian_[row][i] = 0;
  }
}

// Forward differences. The steps of the next call follow from the columns of this one.
void LevenbergMarquardtSolver::NumericJacobian() {
  CTable1D<double> shifted;
  for (const int64_t i : freeParameters_) {
    const double step = differenceSteps_[i] = StepInRange(differenceSteps_[i]);
    const double value = std::exchange(current_[i], current_[i] + step);
    Evaluate(current_, shifted);
    current_[i] = value;
    for (int64_t row = 0; row < jacobian_.rows(); ++row)
      jacobian_[row][i] = (shifted[row] - residuals_[row]) / step;
  }

  for (const int64_t i : freeParameters_) {
    const double sensitivity = ColumnSumOfMagnitudes(jacobian_, i);
    differenceSteps_[i] = sensitivity > kNegligibleSensitivity
                              ? static_cast<double>(jacobian_.rows()) * kTargetResidualChange / sensitivity
                              : kStepWithoutSensitivity;
  }
}

void LevenbergMarquardtSolver::FormNormalEquations() {
  normalEquations_.Form(jacobian_, residuals_, freeParameters_);
}

void LevenbergMarquardtSolver::SolveDampedStep(VectorView step) {
  CDenseMatrix& normal = normalEquations_.normal;
  for (int64_t i = 0; i < normal.rows(); ++i)
    normal[i][i] += damping_;
  std::ranges::fill(step, 0);
  decomposition_.DecomposeAndSolve(normal, normalEquations_.gradient, step, SvdFallback::Allowed);
}

// A trial that is much worse neither counts nor clears the count.
void LevenbergMarquardtSolver::CountStall(double trialCost) {
  if (std::abs(cost_ - trialCost) < limits.relativeTolerance * cost_)
    ++stallCount_;
  else if (trialCost < cost_)
    stallCount_ = 0;
}

bool LevenbergMarquardtSolver::HasReachedALimit() const {
  return iterationCount_ >= limits.maximumIterations || evaluationCount_ >= limits.maximumEvaluations ||
         stallCount_ >= limits.maximumStalls || !(damping_ < limits.dampingBound) || !(cost_ > 0);
}

}  // namespace qvl::cal
