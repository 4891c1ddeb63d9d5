// The arguments that QcalGrid and QcalList refuse.

#include <functional>

#include "models/calibration_test_support.h"

namespace qvl::test {
namespace {

using testing::HasSubstr;

// A valid call, for a case to spoil.
struct Call {
  // The defaults from here on make a call that goes through for both functions, so a case names
  // just the fields it spoils. Grid and List each ignore the fields that belong to the other.
  int64_t mode = Q_LINEAR_INTERPOLATION;
  bool calibrated = false;
  std::vector<std::pair<int64_t, double>> controls;
  int64_t operation = Q_DEFAULT;

  // QcalGrid
  int64_t sampleType = 8;  // 0 for no image
  double offsetZ = 0;
  int64_t rows = 9;
  int64_t columns = 11;
  double spacing = 20;
  int64_t gridType = Q_DEFAULT;

  // QcalList
  int64_t count = 99;  // 0 for no arrays
  bool withoutPixelY = false;
  std::optional<double> z;
  int64_t controlFlag = Q_DEFAULT;
};

// The message is matched as a part of the reported text, so it needs only the words that tell this
// refusal from the others.
struct Refusal {
  Call call;
  const char* message;
};

const Scene kScene({.tiltDegrees = 30});

// Gives each case a context of its own, brings it into the state the case asks for, and then makes
// the one call that should be refused. A refusal must report the message and leave the calibration
// status as it was.
void ExpectRefusals(const std::vector<Refusal>& refusals,
                    const std::function<void(QVL_ID, const Call&)>& make) {
  for (const auto& [call, message] : refusals) {
    const SceneContext context(call.mode, kScene);
    if (call.calibrated)
      context.Calibrate(kScene.GridPoints());
    for (const auto& [type, value] : call.controls)
      QcalControlDouble(context, type, value);
    const int64_t status = context.Status();
    // An error left over from the preparation could pass for the refusal, so there must be none
    // before the call.
    ASSERT_EQ(TakeError().text, "") << message;
    make(context, call);
    EXPECT_THAT(TakeError().text, HasSubstr(message));
    EXPECT_EQ(context.Status(), status) << message;
  }
}

// Makes the QcalGrid call on an 8 x 8 image of the asked type, or on Q_NULL for type 0. One
// spacing serves for both rows and columns. The image belongs to this function and is freed
// whether or not the call was refused.
void Grid(QVL_ID context, const Call& call) {
  const QVL_ID image = call.sampleType != 0 ? QbufCreate(Q_IMAGE, 8, 8, 1, call.sampleType) : Q_NULL;
  QcalGrid(context, image, 0, 0, call.offsetZ, call.rows, call.columns, call.spacing, call.spacing,
           call.operation, call.gridType);
  if (image != Q_NULL)
    QvlFree(image);
}

// Makes the QcalList call with the scene's points. The count is passed on as it stands, so 2 or -1
// goes with full arrays, and a z puts all points at that same height.
void List(QVL_ID context, const Call& call) {
  PointPairs pairs = kScene.GridPoints();
  pairs.worldZ.assign(pairs.size(), call.z.value_or(0));
  // A count of 0 also takes away the pixel and world arrays. The Z array depends on z alone.
  const auto given = [&](const std::vector<double>& values) {
    return call.count != 0 ? values.data() : nullptr;
  };
  QcalList(context, given(pairs.pixelX), call.withoutPixelY ? nullptr : given(pairs.pixelY),
           given(pairs.worldX), given(pairs.worldY), call.z ? pairs.worldZ.data() : nullptr, call.count,
           call.operation, call.controlFlag);
}

TEST(GridChecks, RefuseTheImageAndTheGrid) {
  // Several cases also fix the order of the checks. 2048 x 2048 points pass the limit on their
  // number, since that case is refused for its spacing, while 2049 x 2048 do not. The product of
  // 2^32 and 2^32 wraps to 0 in 64 bits, so a plain multiplication would let it through. NaN
  // compares false with everything, so it is caught by asking whether the spacing is above 0, not
  // whether it is 0 or less.
  ExpectRefusals(
      {{{.sampleType = 8 + Q_SIGNED}, "must be unsigned buffer."},
       {{.sampleType = 32}, "must be 16 bits or less."},
       {{.sampleType = 32 + Q_FLOAT}, "must be unsigned buffer."},
       {{.gridType = 0}, "Invalid GridType."},
       {{.gridType = 3}, "Invalid GridType."},
       {{.gridType = 0x31}, "Invalid GridType."},
       {{.gridType = 0x41}, "Invalid GridType."},
       {{.mode = Q_UNIFORM_TRANSFORMATION, .gridType = Q_Y_AXIS_COUNTER_CLOCKWISE}, "calibrating a uniform"},
       {{.columns = Q_UNKNOWN}, "cannot be set to Q_UNKNOWN"},
       {{.controls = {{Q_GRID_PARTIAL, Q_ENABLE}}}, "must be set to Q_UNKNOWN"},
       {{.rows = 1}, "at least 2 rows and 2 columns."},
       {{.columns = 2, .gridType = Q_CHESSBOARD_GRID}, "at least 3 rows and 3 columns"},
       {{.rows = 2049, .columns = 2048}, "Too many calibration points"},
       {{.rows = int64_t{1} << 32, .columns = int64_t{1} << 32}, "Too many calibration points"},
       {{.rows = 2048, .columns = 2048, .spacing = -1}, "Invalid grid spacing."},
       {{.spacing = NAN}, "Invalid grid spacing."},
       {{.spacing = INFINITY}, "Invalid input data."},  // A spacing above 0 passes; the run refuses it.
       {{.spacing = Q_FROM_FIDUCIAL}, "cannot be set to Q_FROM_FIDUCIAL"},
       {{.offsetZ = 5}, "Z coordinate must be set to Q_NULL."}},
      Grid);
}

TEST(GridChecks, RefuseTheOperation) {
  // A call without an image must have rows, columns and spacing at 0 as well, so the cases that
  // test what follows clear them too. The last case needs a calibrated context, because a camera
  // without intrinsics is refused for that reason before the Y axis is looked at.
  ExpectRefusals(
      {{{.sampleType = 0}, "must also be set to Q_NULL."},
       {{.operation = Q_ACCUMULATE, .sampleType = 0, .rows = 0, .columns = 0, .spacing = 0},
        "must be set to Q_FULL_CALIBRATION."},
       {{.mode = Q_3D_ROBOTICS, .sampleType = 0, .rows = 0, .columns = 0, .spacing = 0},
        "after a successful calibration call using Q_ACCUMULATE."},
       {{.operation = 7}, "Invalid operation."},
       {{.mode = Q_PINHOLE_CAMERA, .operation = Q_PLANAR_PERSPECTIVE}, "Invalid operation."},
       {{.operation = Q_DISPLACE_CAMERA_COORD}, "only be used with 3D calibration contexts."},
       {{.mode = Q_PINHOLE_CAMERA, .operation = Q_ACCUMULATE}, "only be used with Q_3D_ROBOTICS"},
       {{.mode = Q_PINHOLE_CAMERA, .operation = Q_DISPLACE_RELATIVE_COORD}, "intrinsics must be calculated"},
       {{.mode = Q_PINHOLE_CAMERA,
         .calibrated = true,
         .operation = Q_DISPLACE_CAMERA_COORD,
         .gridType = Q_Y_AXIS_COUNTER_CLOCKWISE},
        "The Y axis direction can't be changed"}},
      Grid);
}

TEST(GridChecks, RefuseSettingsThatConflict) {
  constexpr std::pair<int64_t, double> kPartial{Q_GRID_PARTIAL, Q_ENABLE},
      kFiducial{Q_GRID_FIDUCIAL, Q_CODE_FIDUCIAL};
  constexpr std::pair<int64_t, double> kAngle{Q_GRID_HINT_ANGLE_X, 10};
  // Each case has to get past the checks on rows and columns to reach the conflict it is about.
  // That is why those with kPartial also set both to Q_UNKNOWN, which a partial grid requires.
  ExpectRefusals(
      {{{.controls = {kPartial}, .rows = Q_UNKNOWN, .columns = Q_UNKNOWN},
        "Q_CHESSBOARD_GRID, Q_GRID_PARTIAL must"},
       {{.controls = {kFiducial}}, "Q_CHESSBOARD_GRID, Q_GRID_FIDUCIAL must"},
       {{.controls = {{Q_GRID_HINT_PIXEL_Y, 3}}}, "You cannot set only one of"},
       {{.controls = {kAngle}}, "Q_DISABLE, Q_GRID_HINT_ANGLE_X must"},
       {{.controls = {{Q_GRID_SHAPE, Q_FREE_SHAPE}}}, "Q_DISABLE, Q_GRID_SHAPE must"},
       {{.controls = {kFiducial}, .gridType = Q_CHESSBOARD_GRID}, "Q_DISABLE, Q_GRID_FIDUCIAL must"},
       {{.controls = {kPartial, kFiducial, kAngle},
         .rows = Q_UNKNOWN,
         .columns = Q_UNKNOWN,
         .spacing = Q_FROM_FIDUCIAL,
         .gridType = Q_CHESSBOARD_GRID},
        "When using a grid with a fiducial"}},
      Grid);
}

TEST(ListChecks, RefuseWhatTheModeCannotUse) {
  // The same fault can be reported differently by mode: without arrays Q_LINEAR_INTERPOLATION
  // gives an invalid mode and Q_3D_ROBOTICS invalid input data. A z of 1 is refused outright by
  // the first, while Q_PINHOLE_CAMERA takes heights but not when all are equal, as they are here.
  ExpectRefusals(
      {{{.count = 0}, "Invalid calibration mode."},
       {{.mode = Q_3D_ROBOTICS, .count = 0}, "Invalid input data."},
       {{.count = 2}, "at least 3 calibration data."},
       {{.withoutPixelY = true}, "Invalid pixel array and/or world array."},
       {{.operation = 7}, "Invalid calibration mode."},
       {{.operation = Q_DISPLACE_CAMERA_COORD}, "Invalid calibration mode."},
       {{.mode = Q_PINHOLE_CAMERA, .operation = Q_LINEAR_INTERPOLATION}, "Invalid calibration mode."},
       {{.mode = Q_PINHOLE_CAMERA, .operation = Q_ACCUMULATE}, "Invalid calibration mode."},
       {{.mode = Q_PINHOLE_CAMERA, .operation = Q_DISPLACE_CAMERA_COORD}, "intrinsics must be calculated"},
       {{.controlFlag = 0}, "Invalid control flag."},
       {{.z = 1}, "Z coordinate must be set to Q_NULL."},
       {{.mode = Q_3D_ROBOTICS, .z = 1}, "does not support full calibration with Z"},
       {{.mode = Q_3D_ROBOTICS, .operation = Q_ACCUMULATE, .z = 1},
        "does not support full calibration with Z"},
       {{.mode = Q_PINHOLE_CAMERA, .controls = {{Q_CAMERA_PRINCIPAL_Y, Q_DEFAULT}}},
        "principal point must be set"},
       {{.mode = Q_PINHOLE_CAMERA, .z = 1}, "All Z coordinates must not be equal"}},
      List);
}

// Runs the wrong calls past the argument checks and asks only that the contexts come out
// uncalibrated. Parameter checking is a global setting, so it has to be switched on again at the
// end. The checks are EXPECT and not ASSERT, since an ASSERT that fails would return first and
// leave checking off for later tests.
TEST(CalibrationChecks, BadArgumentsDoNoHarmWithCheckingOff) {
  QvlSetParameterChecking(0);
  for (const auto make : {Grid, List}) {
    make(Q_DEFAULT_UNIFORM_CALIBRATION, {});
    EXPECT_THAT(TakeError().text, HasSubstr("Q_DEFAULT_UNIFORM_CALIBRATION cannot be used"));
    make(123456, {});
    EXPECT_NE(TakeError().text, "");
    for (const int64_t mode :
         {Q_UNIFORM_TRANSFORMATION, Q_LINEAR_INTERPOLATION, Q_PINHOLE_CAMERA, Q_3D_ROBOTICS}) {
      for (const int64_t operation : {Q_DEFAULT, Q_ACCUMULATE, Q_DISPLACE_RELATIVE_COORD, 7}) {
        const SceneContext context(mode, kScene);
        // One Call spoils both functions: Grid takes the negative rows and List the missing
        // pixelY.
        make(context, {.operation = operation, .rows = -1, .withoutPixelY = true});
        make(context, {.operation = operation, .sampleType = 0, .count = 0});
        make(context, {.sampleType = 0, .count = 0});
        EXPECT_EQ(context.Inquire(Q_IS_CALIBRATED), 0);
      }
    }
  }
  QvlSetParameterChecking(1);
}

// With checking off the run counts the points itself, and a list too short for the mode leaves no record.
TEST(CalibrationChecks, TooFewPointsAreTheRunsToRefuseWithCheckingOff) {
  QvlSetParameterChecking(0);
  for (const int64_t mode : {Q_UNIFORM_TRANSFORMATION, Q_LINEAR_INTERPOLATION, Q_PLANAR_PERSPECTIVE,
                             Q_PINHOLE_CAMERA, Q_3D_ROBOTICS}) {
    // None of these is 0, so List still passes its arrays and the count alone is at fault.
    for (const int64_t count : {2, 1, -1}) {
      const SceneContext context(mode, kScene);
      List(context, {.count = count});
      const ReportedError error = TakeError();
      EXPECT_EQ(error.code, Q_ERROR_PARAMETER) << mode << " " << count;
      EXPECT_EQ(error.text,
                "Parameter error.\nInvalid number of calibration points for the selected calibration mode.");
      EXPECT_EQ(context.Inquire(Q_IS_CALIBRATED), 0);
      EXPECT_EQ(context.Inquire(Q_RECORD_COUNT), 0);
    }
  }
  QvlSetParameterChecking(1);
}

}  // namespace
}  // namespace qvl::test
