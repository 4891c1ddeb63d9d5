#include "tests/api/operations/calibrations.h"

namespace qvl::test {
namespace {

using EmptyCalibrationCalls = BothRoadsTest;
QVL_TEST_ON_BOTH_ROADS(EmptyCalibrationCalls);

std::array<double, 3> RunState(QVL_ID context) {
  return {Inquire(context, Q_RECORD_COUNT), Inquire(context, Q_RUN_STATUS),
          Inquire(context, Q_IS_CALIBRATED)};
}

void ListNothing(QVL_ID context) {
  QcalList(context, nullptr, nullptr, nullptr, nullptr, nullptr, 0, Q_DEFAULT, Q_DEFAULT);
}

void FindNoGrid(QVL_ID context) { QcalGrid(context, Q_NULL, 0, 0, 0, 0, 0, 0, 0, Q_DEFAULT, Q_DEFAULT); }

// A call without input can only complete an accumulation. Were it run all the same, it would empty the
// records of the calibration, and a saved copy could no longer be restored.
TEST_P(EmptyCalibrationCalls, LeaveACalibrationAsItWas) {
  const OwnedId context = DoublingContext(Q_LINEAR_INTERPOLATION);
  const std::array<double, 3> calibrated = RunState(context);
  ListNothing(context);
  EXPECT_TRUE(Refused("Invalid calibration mode."));
  FindNoGrid(context);
  EXPECT_TRUE(Refused("after a successful calibration call using Q_ACCUMULATE.", Q_ERROR_PARAMETER));
  EXPECT_EQ(RunState(context), calibrated);

  const OwnedId copy = NewContext(Q_DEFAULT);
  LoadFrom(context, copy);
  EXPECT_EQ(RunState(copy), calibrated);
}

TEST_P(EmptyCalibrationCalls, LeaveTheRecordsOfACompletedAccumulation) {
  const OwnedId context = AccumulatingContext();
  CalibrateFrom(context, kFivePixels, Doubled, Q_ACCUMULATE);
  ListNothing(context);
  EXPECT_TRUE(Refused("All tool poses are the same", Q_ERROR_CALIBRATION));
  const std::array<double, 3> completed = RunState(context);
  EXPECT_EQ(completed[0], 3);
  ListNothing(context);
  EXPECT_TRUE(Refused("Invalid input data."));
  FindNoGrid(context);
  EXPECT_TRUE(Refused("after a successful calibration call using Q_ACCUMULATE.", Q_ERROR_PARAMETER));
  EXPECT_EQ(RunState(context), completed);
}

}  // namespace
}  // namespace qvl::test
