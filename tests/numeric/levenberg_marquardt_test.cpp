#include "numeric/levenberg_marquardt.h"

#include <cmath>
#include <functional>

#include "matrix_testing.h"
#include "numeric/line_search.h"
#include "numeric/normal_equations.h"
#include "numeric/scalar.h"

namespace qvl::cal {
namespace {

class Problem : public LevenbergMarquardtSolver {
 public:
  using ResidualFunction = std::function<CTable1D<double>(ConstVectorView)>;
  using JacobianFunction = std::function<CDenseMatrix(ConstVectorView)>;

  explicit Problem(ResidualFunction residuals, JacobianFunction jacobian = nullptr)
      : residuals_(std::move(residuals)), jacobian_(std::move(jacobian)) {}

 private:
  void Residuals(ConstVectorView x, CTable1D<double>& residuals) override { residuals = residuals_(x); }

  bool Jacobian(ConstVectorView x, CDenseMatrix& jacobian, ParameterMask) override {
    if (jacobian_)
      jacobian = jacobian_(x);
    return jacobian_ != nullptr;
  }

  ResidualFunction residuals_;
  JacobianFunction jacobian_;
};

constexpr SolverLimits kPatient{
    .maximumEvaluations = 2000, .maximumIterations = 500, .relativeTolerance = 1e-14};

CTable1D<double> Rosenbrock(ConstVectorView x) { return {10 * (x[1] - x[0] * x[0]), 1 - x[0]}; }
CDenseMatrix RosenbrockJacobian(ConstVectorView x) { return Matrix({{-20 * x[0], 10}, {-1, 0}}); }

CTable1D<double> PowellSingular(ConstVectorView x) {
  return {x[0] + 10 * x[1], std::sqrt(5) * (x[2] - x[3]), Square(x[1] - 2 * x[2]),
          std::sqrt(10) * Square(x[0] - x[3])};
}

CTable1D<double> JennrichSampson(ConstVectorView x) {
  CTable1D<double> residuals;
  for (int i = 1; i <= 10; ++i)
    residuals.AppendToTable(2 + 2 * i - std::exp(i * x[0]) - std::exp(i * x[1]));
  return residuals;
}

TEST(LevenbergMarquardt, ReachesTheMinimaOfStandardProblems) {
  struct {
    Problem problem;
    std::vector<double> start, minimum;
    double tolerance, cost;
  } cases[] = {{Problem(Rosenbrock, RosenbrockJacobian), {-1.2, 1}, {1, 1}, 1e-10, 0},
               {Problem(Rosenbrock), {-1.2, 1}, {1, 1}, 1e-8, 0},
               {Problem(PowellSingular), {3, -1, 0, 1}, {0, 0, 0, 0}, 1e-4, 0},
               {Problem(JennrichSampson), {0.3, 0.4}, {0.2578, 0.2578}, 1e-4, 124.362 / 2}};
  for (auto& [problem, start, minimum, tolerance, cost] : cases) {
    problem.limits = kPatient;
    problem.MinimizeLeastSquares(start);
    EXPECT_THAT(problem.solution(), IsNearVector(minimum, tolerance));
    EXPECT_NEAR(problem.cost(), cost, 1e-3);
  }
}

TEST(LevenbergMarquardt, HoldsMaskedParametersOverManyResiduals) {
  const CDenseMatrix a = RandomMatrix(300, 3, 1);
  const auto residuals = [&a](ConstVectorView x) {
    CTable1D<double> values(a.rows());
    MultiplyMatrixVector(a, std::array{x[0] - 1, x[1] - 2, x[2] - 3}, values);
    return values;
  };
  CDenseMatrix skipped = a;
  SetMatrixColumn(skipped, std::vector(a.rows(), kNan), 1);
  for (Problem problem : {Problem(residuals), Problem(residuals, [&](ConstVectorView) { return skipped; })}) {
    problem.limits = kPatient;
    problem.MinimizeLeastSquares(std::array{0.0, 5.0, 0.0}, std::array<uint8_t, 3>{1, 0, 1});
    std::array<double, 3> gradient{};
    MultiplyTransposedVector(residuals(problem.solution()), a, gradient);
    EXPECT_EQ(problem.solution()[1], 5);
    EXPECT_NEAR(std::hypot(gradient[0], gradient[2]), 0, 1e-4);
  }
}

TEST(LevenbergMarquardt, StopsAtEachOfItsLimits) {
  const auto slopeOne = [](ConstVectorView) { return Matrix({{1}}); };
  const struct {
    const char* reason;
    Problem::ResidualFunction residuals;
    SolverLimits limits;
    int64_t evaluations;
    double result;
  } cases[] = {
      {"zero cost", [](auto) { return CTable1D{0.0}; }, {}, 2, 1},
      {"NaN cost", [](auto) { return CTable1D{kNan}; }, {}, 2, 1},
      {"stalls", [](auto) { return CTable1D{1.0}; }, {}, 3, 1},
      {"damping", [](auto x) { return CTable1D{x[0] == 1 ? 1 : kNan}; }, {}, 25, 1},
      {"iterations", [](auto x) { return CTable1D{x[0]}; }, {.maximumIterations = 2}, 3, 1.0 / 6},
      // The damping of a rejected trial stays on the diagonal, so the second step is 1 / (1 + 1 + 2).
      {"evaluations",
       [](auto x) { return CTable1D{x[0] < 0.6 ? 9 : x[0]}; },
       {.maximumEvaluations = 3},
       3,
       0.75}};
  for (const auto& [reason, residuals, limits, evaluations, result] : cases) {
    Problem problem(residuals, slopeOne);
    problem.limits = limits;
    problem.MinimizeLeastSquares(std::array{1.0});
    EXPECT_EQ(problem.evaluationCount(), evaluations) << reason;
    EXPECT_DOUBLE_EQ(problem.solution()[0], result) << reason;
  }
}

// The blocked sums against the plain ones, row after row: within 2 m eps sum_k |J_ki J_kj| of each other.
// Column 2 is fixed, and its NaN must not reach the sums.
TEST(NormalEquations, AreThePlainSumsInRowOrderToWithinTheirRounding) {
  constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
  const std::vector<int64_t> freeColumns = {0, 1, 3, 4};
  for (const int64_t rows : {3, 128, 129, 1000}) {
    CDenseMatrix jacobian = RandomMatrix(rows, 5, static_cast<unsigned>(rows));
    SetMatrixColumn(jacobian, std::vector(rows, kNan), 2);
    const std::vector<double> residuals = GetColumn(RandomMatrix(rows, 1, 7), 0);
    NormalEquations equations;
    equations.Form(jacobian, residuals, freeColumns);
    for (int64_t i = 0; i < 5; ++i) {
      const auto expectPlainSum = [&](double formed, auto term) {
        double sum = 0, size = 0;
        for (int64_t k = 0; k < rows; ++k) {
          sum += term(k);
          size += std::abs(term(k));
        }
        EXPECT_LE(std::abs(formed - sum), 2 * static_cast<double>(rows) * kEpsilon * size)
            << rows << " rows, element " << i;
      };
      if (i == 2) {
        EXPECT_EQ(equations.gradient[i], 0);
        for (int64_t j = 0; j < 5; ++j)
          EXPECT_TRUE(equations.normal[i][j] == 0 && equations.normal[j][i] == 0);
        continue;
      }
      expectPlainSum(equations.gradient[i], [&](int64_t k) { return jacobian[k][i] * residuals[k]; });
      for (const int64_t j : freeColumns)
        expectPlainSum(equations.normal[i][j], [&](int64_t k) { return jacobian[k][i] * jacobian[k][j]; });
    }
  }
}

TEST(LineSearch, FindsTheMinimumOfACubic) {
  // f(t) = a t^3 + t^2 - (3 a + 2) t has its minimum at 1, where the quadratic terms give -1 - 3 a. A cubic
  // term that is nearly nothing beside the quadratic one must not cancel the root away.
  for (const double a : {0.5, 0.0, -0.1, 1e-9, 1e-17, -1e-17}) {
    const double h = 1.7;
    const double slopeAtStart = -(3 * a + 2);
    const double value = (a * h * h + h + slopeAtStart) * h;
    const double slope = 3 * a * h * h + 2 * h + slopeAtStart;
    EXPECT_NEAR(CubicInterpolationStep(value, 0, slope, slopeAtStart, h), 1, 1e-12) << a;
    const LineSearchStep fitted = FitCubicLineSearchStep(value, 0, slope, slopeAtStart, h);
    EXPECT_NEAR(fitted.step, 1, 1e-12) << a;
    EXPECT_NEAR(fitted.predictedValue, -1 - 3 * a, 1e-12) << a;
  }
}

}  // namespace
}  // namespace qvl::cal
