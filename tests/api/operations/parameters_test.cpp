/*
 * Sets and reads back parameters of calibration contexts, images, regions and a display through
 * QcalControl and QcalInquire calls, and checks values, defaults, data types and error messages.
 * The table kSettings drives the broadest test, and the other tests build the objects they need
 * and cover one kind of parameter each. After a call that may fail, a test asks NoError or Refused
 * about the outcome. In the Parameters suite IsChecking() picks the expected outcome: a bad value
 * may pass without an error when checks are off, but the stored value must still be the old one.
 */
#include <limits>

#include "platform/core/calibration_service.h"
#include "platform/core/objects.h"
#include "tests/api/operations/calibrations.h"

namespace qvl::test {
namespace {

using testing::ElementsAre;

using Parameters = BothRoadsTest;
using ParameterChecks = ApiTest;
QVL_TEST_ON_BOTH_ROADS(Parameters);

// One row of the table: a control type with the values expected before, during and after it is
// set. Values are doubles even for enumerated settings, because the test passes them through
// QcalControlDouble.
struct Setting {
  int64_t type;
  // Expected three times: on a new context, from an inquiry of type + Q_DEFAULT, and after the
  // setting is controlled with Q_DEFAULT.
  double initial;
  // Must differ from the initial value, or the test could not tell a stored value from an
  // untouched default.
  double accepted;
  // Tried after the accepted value, so that reading back the accepted value also proves that these
  // left no trace. Left empty, no refusal is tested for the row.
  std::vector<double> refused = {};
};

// Refused values mark where a range ends: the slant takes 45 but neither -1 nor 90, and the
// confidence takes 50.5 but neither 0 nor 100. A user scale may be negative, so X takes -33 and
// only 0 is refused. Plain numeric neighbours, such as the spare settings with 21 to 24, have
// distinct accepted values, because equal ones would hide shared storage.
const std::vector<Setting> kSettings = {
    {Q_GRID_DOT_POLARITY, Q_DEFAULT, Q_DARK_DOTS, {0, 128.5}},
    {Q_GRID_HINT_PIXEL_X, Q_NONE, 12.5},
    {Q_GRID_HINT_PIXEL_Y, Q_NONE, 13.5},
    {Q_GRID_HINT_ANGLE_X, Q_NONE, 30},
    {Q_GRID_PARTIAL, Q_DISABLE, Q_ENABLE, {1}},
    {Q_GRID_FIDUCIAL, Q_NONE, Q_CODE_FIDUCIAL, {1}},
    {Q_GRID_SHAPE, Q_RECTANGLE, Q_FREE_SHAPE, {0}},
    {Q_CAMERA_PRINCIPAL_X, Q_DEFAULT, 0},
    {Q_CAMERA_PRINCIPAL_Y, Q_DEFAULT, 240},
    {Q_CAMERA_FOCAL_SCALE, 1, 1500, {0}},
    {Q_CAMERA_ASPECT, 1, 1.25, {-1}},
    {Q_CAMERA_SLANT, 0, 45, {-1, 90}},
    {Q_CAMERA_DISTORTION, 0, -0.2},
    {Q_CAMERA_SPARE_1, 0, 21},
    {Q_CAMERA_SPARE_2, 0, 22},
    {Q_CAMERA_SPARE_PAIR_1, 0, 23},
    {Q_CAMERA_SPARE_PAIR_2, 0, 24},
    {Q_POSE_METHOD, Q_ROBUST_SEARCH, Q_LINEAR_STAGES, {2}},
    {Q_POSE_ITERATION_MODE, Q_PLANNED, Q_USER_DEFINED, {1}},
    {Q_POSE_FIXED_ITERATIONS, 50, 1, {0, 1e300, std::nan("")}},
    {Q_POSE_FIXED_SAMPLE_SIZE, 6, 4, {3}},
    {Q_POSE_ITERATION_BUDGET, 250, 2, {0}},
    {Q_POSE_MAX_SAMPLE_SIZE, 8, 5, {3}},
    {Q_POSE_OUTLIER_COUNT, 0, 3, {-1}},
    {Q_POSE_CONFIDENCE, 99, 50.5, {0, 100}},
    {Q_POSE_SAMPLE_COST, 2.7, 1.5, {0.9}},
    {Q_POSE_THRESHOLD_TYPE, Q_RATIO, Q_PIXEL_DISTANCE, {1}},
    {Q_POSE_THRESHOLD, 50, 0.5, {0}},
    {Q_CORRECTION_MODE, Q_FIT_WHOLE, Q_USER_DEFINED, {Q_USE_DESTINATION_CALIBRATION}},
    {Q_KEEP_WARP_MAPS, Q_ENABLE, Q_DISABLE, {0}},
    {Q_WARP_MAP_FORMAT, Q_MAPS_32_BIT, Q_MAPS_16_BIT, {1}},
    {Q_USER_OFFSET_X, 0, -31},
    {Q_USER_OFFSET_Y, 0, -32},
    {Q_USER_SCALE_X, 1, -33, {0}},
    {Q_USER_SCALE_Y, 1, 34, {0}},
    {Q_TOOL_LINK, Q_ENABLE, Q_DISABLE, {0}},
    {Q_TOOL_POSITION_X, 0, 41},
    {Q_TOOL_POSITION_Y, 0, 42},
    {Q_TOOL_POSITION_Z, 0, 43},
    {Q_RELATIVE_ANGLE_CCW, Q_DISABLE, Q_ENABLE, {1}},
    {Q_WORLD_POINT_SYSTEM,
     Q_ABSOLUTE_COORDINATE_SYSTEM,
     Q_RELATIVE_COORDINATE_SYSTEM,
     {Q_TOOL_COORDINATE_SYSTEM}},
    {Q_STORED_CHOICE_1, Q_CHOICE_A, Q_CHOICE_B, {2048}},
    {Q_STORED_CHOICE_2, Q_CHOICE_B, Q_CHOICE_A, {0}},
    {Q_STORED_SWITCH_1, 0, 1, {2}},
    {Q_STORED_SWITCH_2, 0, 1, {2}},
};

// All are set before any is read back, so that two types which share their storage show.
TEST_P(Parameters, KeepWhatIsAcceptedAndReturnToTheirDefaults) {
  const OwnedId context = NewContext(Q_PINHOLE_CAMERA);
  // Reads each default just before setting that type, so a type that shares storage with an
  // earlier row already fails here if it reads the earlier row's value.
  for (const Setting& setting : kSettings) {
    SCOPED_TRACE(setting.type);
    EXPECT_EQ(Inquire(context, setting.type), setting.initial);
    QcalControlDouble(context, setting.type, setting.accepted);
    EXPECT_TRUE(NoError());
    for (const double value : setting.refused) {
      QcalControlDouble(context, setting.type, value);
      // With checks off the call reports nothing, and only the later reading shows that the value
      // was dropped.
      EXPECT_TRUE(IsChecking() ? Refused("Invalid control value.") : NoError());
    }
  }
  // If the first two spare settings shared storage, the first would read 22 here instead of 21.
  // Each type goes back to its default only after its own value has been compared.
  for (const Setting& setting : kSettings) {
    SCOPED_TRACE(setting.type);
    EXPECT_DOUBLE_EQ(Inquire(context, setting.type), setting.accepted);
    // The flag asks for the default while the accepted value is still in force, so this must not
    // return the current value. It has to come before the reset below, after which the two would
    // be equal.
    EXPECT_EQ(Inquire(context, setting.type + Q_DEFAULT), setting.initial);
    QcalControlInt64(context, setting.type, Q_DEFAULT);
    EXPECT_EQ(Inquire(context, setting.type), setting.initial);
  }
}

// A scale needs only to be above 0 (or not 0); one too small to use makes its conversions fail visibly.
TEST_P(Parameters, TakeTinyScales) {
  const OwnedId context = NewContext(Q_PINHOLE_CAMERA);
  for (const int64_t type : {Q_CAMERA_FOCAL_SCALE, Q_CAMERA_ASPECT, Q_USER_SCALE_X, Q_USER_SCALE_Y}) {
    // 1e-200 is an ordinary double, but its square underflows to 0. The exact comparison shows
    // that the scale is neither rounded to 0 nor raised to some smallest value.
    QcalControlDouble(context, type, 1e-200);
    EXPECT_TRUE(NoError()) << type;
    EXPECT_EQ(Inquire(context, type), 1e-200) << type;
  }
}

// Inquires one value into a variable of type T. The caller must add the data type flag that
// matches T, since none is added here. The second element is a guard: if the library wrote more
// than one T, 77 would be overwritten. The first starts at zero, so an inquiry that writes nothing
// returns zero.
template <class T>
T InquireAs(QVL_ID id, int64_t type) {
  std::array<T, 2> variable = {T{}, T{77}};
  QcalInquire(id, type, variable.data());
  EXPECT_EQ(variable[1], 77);
  return variable[0];
}

// An integer setting takes whatever a 64-bit integer holds, and refuses what none does.
TEST_P(Parameters, TakeEveryIntegerOfSixtyFourBits) {
  const OwnedId context = NewContext(Q_PINHOLE_CAMERA);
  // Doubles just below 2^63 are 1024 apart, so 2^63 - 1024 is the largest double that a signed
  // 64-bit integer can hold.
  for (const double large : {0x1p60, 0x1p63 - 1024}) {
    QcalControlDouble(context, Q_POSE_FIXED_ITERATIONS, large);
    EXPECT_TRUE(NoError());
    EXPECT_EQ(InquireAs<int64_t>(context, Q_POSE_FIXED_ITERATIONS + Q_AS_INT64), static_cast<int64_t>(large));
  }
  // 2^63 is one more than the largest int64_t. The value from the last pass of the loop must
  // remain, which is 0x7FFFFFFFFFFFFC00, or 2^63 - 1024.
  QcalControlDouble(context, Q_POSE_FIXED_ITERATIONS, 0x1p63);
  EXPECT_TRUE(IsChecking() ? Refused("Invalid control value.") : NoError());
  EXPECT_EQ(InquireAs<int64_t>(context, Q_POSE_FIXED_ITERATIONS + Q_AS_INT64), int64_t{0x7FFFFFFFFFFFFC00});
}

TEST_P(Parameters, PlaceAnImageOnlyWhereTheOffsetsOfItsRegionsStayExact) {
  const OwnedId image = UniformImage();
  // Up to 2^53 a double holds every integer exactly.
  QcalControlDouble(image, Q_IMAGE_OFFSET_X, 0x1p53);
  EXPECT_TRUE(NoError());
  // This fits in 64 bits, but doubles are 1024 apart here, so adding a region's offset of 8 would
  // be lost. The refusal must leave 2^53 in place.
  QcalControlDouble(image, Q_IMAGE_OFFSET_X, 0x1p63 - 1024);
  EXPECT_TRUE(IsChecking() ? Refused("Invalid control value.") : NoError());
  EXPECT_EQ(InquireAs<int64_t>(image, Q_IMAGE_OFFSET_X + Q_AS_INT64), int64_t{1} << 53);
  // The region starts 8 pixels into the image, and its offset is the image's plus 8. The sum is
  // read as a 64-bit integer to compare it exactly.
  const OwnedId region(QbufRegion(image, 8, 0, 4, 4));
  EXPECT_EQ(InquireAs<int64_t>(region, Q_IMAGE_OFFSET_X + Q_AS_INT64), (int64_t{1} << 53) + 8);
}

TEST_P(Parameters, AreWrittenInTheRequestedDataType) {
  const OwnedId context = NewContext(Q_DEFAULT);
  // The fraction is dropped first, then narrow integers keep the low bits: -66000 + 258 * 256 = 48
  // for 8 bits, and -66000 + 65536 = -464 for 16 bits. The number also fits a float exactly, so
  // that comparison needs no tolerance.
  QcalControlDouble(context, Q_USER_OFFSET_X, -66000.75);
  EXPECT_EQ(InquireAs<int8_t>(context, Q_USER_OFFSET_X + Q_AS_INT8), 48);
  EXPECT_EQ(InquireAs<int16_t>(context, Q_USER_OFFSET_X + Q_AS_INT16), -464);
  EXPECT_EQ(InquireAs<int32_t>(context, Q_USER_OFFSET_X + Q_AS_INT32), -66000);
  EXPECT_EQ(InquireAs<int64_t>(context, Q_USER_OFFSET_X + Q_AS_INT64), -66000);
  EXPECT_EQ(InquireAs<float>(context, Q_USER_OFFSET_X + Q_AS_FLOAT), -66000.75F);
  EXPECT_EQ(InquireAs<double>(context, Q_USER_OFFSET_X + Q_AS_DOUBLE), -66000.75);
  EXPECT_EQ(InquireAs<QVL_ID>(context, Q_OWNING_CALIBRATION + Q_AS_ID), context);
  // Without a variable the value comes back as the return value, a 64-bit integer with the
  // fraction dropped.
  EXPECT_EQ(QcalInquire(context, Q_USER_OFFSET_X, nullptr), -66000);

  // Beyond the 64-bit range the returned value stops at the nearest limit instead of wrapping as
  // the narrow types do.
  QcalControlDouble(context, Q_USER_OFFSET_X, 1e100);
  EXPECT_EQ(QcalInquire(context, Q_USER_OFFSET_X, nullptr), std::numeric_limits<int64_t>::max());
  QcalControlDouble(context, Q_USER_OFFSET_X, -1e100);
  EXPECT_EQ(QcalInquire(context, Q_USER_OFFSET_X, nullptr), std::numeric_limits<int64_t>::min());
}

TEST_P(Parameters, HoldTheNameAsWideOrNarrowText) {
  const OwnedId context = NewContext(Q_DEFAULT);
  QcalControlInt64(context, Q_CONTEXT_NAME + Q_NARROW_TEXT, reinterpret_cast<intptr_t>("caméra"));
  // The length counts characters with the terminator: 6 + 1 = 7, although the UTF-8 text given
  // takes 8 bytes with its own.
  EXPECT_EQ(Inquire(context, Q_CONTEXT_NAME_LENGTH), 7);
  std::vector<char16_t> wide(7, u'#');
  // One byte longer than the length reported, so that the last '#' shows whether the library
  // writes past it.
  std::vector<char> narrow(8, '#');
  QcalInquire(context, Q_CONTEXT_NAME, wide.data());
  QcalInquire(context, Q_CONTEXT_NAME + Q_NARROW_TEXT, narrow.data());
  EXPECT_EQ(std::u16string(wide.data()), u"caméra");
  // A narrow buffer holds as many bytes as the length counts characters, so the UTF-8 form cannot fit.
  EXPECT_STREQ(narrow.data(), "cam?ra");
  EXPECT_EQ(narrow[7], '#');
  QcalControlInt64(context, Q_CONTEXT_NAME + Q_NARROW_TEXT, reinterpret_cast<intptr_t>("camera 2"));
  // A name of plain ASCII needs one byte per character, so a buffer of the reported length, 9
  // here, holds it whole.
  narrow.assign(static_cast<size_t>(Inquire(context, Q_CONTEXT_NAME_LENGTH)), '#');
  QcalInquire(context, Q_CONTEXT_NAME + Q_NARROW_TEXT, narrow.data());
  EXPECT_STREQ(narrow.data(), "camera 2");
  QcalControlInt64(context, Q_CONTEXT_NAME + Q_NARROW_TEXT, reinterpret_cast<intptr_t>("caméra"));
  // A byte that UTF-8 never uses, a two-byte sequence cut short, and an encoded surrogate. The
  // previous name, with its length of 7, has to survive each of them.
  for (const char* const malformed : {"\xFF", "cam\xC3", "\xED\xA0\x80"}) {
    QcalControlInt64(context, Q_CONTEXT_NAME + Q_NARROW_TEXT, reinterpret_cast<intptr_t>(malformed));
    EXPECT_TRUE(!IsChecking() || Refused("Invalid control value."));
    EXPECT_EQ(Inquire(context, Q_CONTEXT_NAME_LENGTH), 7);
  }

  for (const int64_t nothing : {Q_NULL, Q_DEFAULT}) {
    for (const int64_t type : {int64_t{Q_CONTEXT_NAME}, Q_CONTEXT_NAME + Q_NARROW_TEXT}) {
      // Gives the context a name again before each pass, so that the length of 0 below comes from
      // this pass's removal. A removed name has length 0, not the 1 that an empty text with its
      // terminator would count.
      QcalControlInt64(context, Q_CONTEXT_NAME, reinterpret_cast<intptr_t>(u"x"));
      EXPECT_EQ(Inquire(context, Q_CONTEXT_NAME_LENGTH), 2);
      QcalControlInt64(context, type, nothing);
      EXPECT_EQ(Inquire(context, Q_CONTEXT_NAME_LENGTH), 0);
    }
  }
  QcalInquire(context, Q_CONTEXT_NAME, nullptr);  // There is nothing to write.

  // No text lies at these addresses: reading one would end the process.
  for (const double nowhere : {-1.0, -4096.0, 0x1p60}) {
    QcalControlDouble(context, Q_CONTEXT_NAME + Q_NARROW_TEXT, nowhere);
    EXPECT_TRUE(!IsChecking() || Refused("Invalid control value.")) << nowhere;
    EXPECT_EQ(Inquire(context, Q_CONTEXT_NAME_LENGTH), 0) << nowhere;
  }
}

TEST_P(Parameters, DescribeWhatCalibrationAnObjectHas) {
  const OwnedId camera = NewContext(Q_PINHOLE_CAMERA), stretched = NewImage(), depthMap = UniformImage();
  // Pixels of 1 by 2 units with the origin at (5, 6): the size is constant, but the pixels are not
  // square.
  QcalUniform(stretched, 5, 6, 1, 2, 0, Q_DEFAULT);
  const OwnedId depthRegion(QbufRegion(depthMap, 1, 1, 4, 4));
  // Set on the parent after the region was made, yet the region is expected to report it: a region
  // must follow later changes to its parent's calibration.
  QcalControlDouble(depthMap, Q_Z_REFERENCE, 0.1);
  const auto describe = [](QVL_ID id) {
    return std::array{Inquire(id, Q_MODEL_MODE), Inquire(id, Q_MODEL_KIND),
                      Inquire(id, Q_HAS_CONSTANT_PIXEL_SIZE), Inquire(id, Q_HAS_UPRIGHT_SQUARE_PIXELS),
                      Inquire(id, Q_HAS_Z_REFERENCE)};
  };
  // An image without a calibration answers 0 throughout.
  EXPECT_THAT(describe(NewImage()), ElementsAre(0, 0, 0, 0, 0));
  EXPECT_THAT(describe(camera), ElementsAre(Q_PINHOLE_CAMERA, Q_SPATIAL_MODEL, 0, 0, 0));
  EXPECT_THAT(describe(ImageOf(camera)), ElementsAre(Q_PINHOLE_CAMERA, Q_SPATIAL_MODEL, 0, 0, 0));
  EXPECT_THAT(describe(stretched), ElementsAre(Q_UNIFORM_TRANSFORMATION, Q_PLANAR_MODEL, 1, 0, 0));
  EXPECT_THAT(describe(depthRegion), ElementsAre(Q_UNIFORM_TRANSFORMATION, Q_PLANAR_MODEL, 1, 1, 1));

  // A display that shows a corrected image tells the model of its constant pixel size, not its context's
  // mode, but has no pixel size of its own.
  const OwnedId perspective = DoublingContext(Q_PLANAR_PERSPECTIVE), corrected = NewImage();
  QcalTransformImage(NewImage(), corrected, perspective, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT);
  const OwnedId display(core::AllocateId(core::ObjectType::Display, nullptr, nullptr));
  core::CopyCalibration(corrected, display);
  // Stops the test here if the display did not take over the context, since the descriptions below
  // would then mean nothing.
  ASSERT_EQ(Inquire(display, Q_OWNING_CALIBRATION), perspective);
  EXPECT_THAT(describe(corrected), ElementsAre(Q_UNIFORM_TRANSFORMATION, Q_PLANAR_MODEL, 1, 1, 0));
  EXPECT_THAT(describe(display), ElementsAre(Q_UNIFORM_TRANSFORMATION, Q_PLANAR_MODEL, 0, 0, 0));

  std::array<double, 6> transform{};
  // The six numbers are two rows of three: x' = x + 5 and y' = 2y + 6. The inverse gives y = 0.5y'
  // - 3. An array is delivered through the pointer, and the call itself returns 0.
  EXPECT_EQ(QcalInquire(stretched, Q_PLANAR_TRANSFORM, transform.data()), 0);
  EXPECT_THAT(transform, Near(1, 0, 5, 0, 2, 6));
  QcalInquire(stretched, Q_INVERSE_PLANAR_TRANSFORM, transform.data());
  EXPECT_THAT(transform, Near(1, 0, -5, 0, 0.5, -3));
}

TEST_P(Parameters, DescribeThePixelsOfACalibratedContext) {
  const OwnedId context = NewContext(Q_LINEAR_INTERPOLATION);
  const auto sizes = [&] {
    return std::array{Inquire(context, Q_UNITS_PER_PIXEL_X), Inquire(context, Q_UNITS_PER_PIXEL_Y),
                      Inquire(context, Q_PIXEL_ASPECT)};
  };
  const auto axes = [&] {
    return std::array{Inquire(context, Q_AXES_FLIPPED), Inquire(context, Q_Y_AXIS_SENSE),
                      Inquire(context, Q_AXES_ALIGNED), Inquire(context, Q_AXES_NOT_PERPENDICULAR)};
  };
  // Before calibration a pixel counts as one unit in both directions.
  EXPECT_THAT(sizes(), Near(1, 1, 1));

  const std::vector<Xy> square = {{0, 0}, {64, 0}, {0, 64}, {64, 64}};  // on which the arithmetic is exact
  // The world is 2x and 4y, so a pixel measures 2 by 4 units and the aspect is X over Y, 2 / 4 =
  // 0.5.
  CalibrateFrom(context, square, [](Xy p) { return Xy{2 * p[0], 4 * p[1]}; });
  EXPECT_THAT(sizes(), Near(2, 4, 0.5));
  EXPECT_THAT(axes(), ElementsAre(0, Q_Y_AXIS_CLOCKWISE, 1, 0));

  // Recalibrates the same context. The pixel axes map to (1, 0) and (1, -1): the determinant is
  // -1, so they are flipped, and their dot product is 1, so they are not perpendicular.
  CalibrateFrom(context, square, [](Xy p) { return Xy{p[0] + p[1], -p[1]}; });
  EXPECT_THAT(axes(), ElementsAre(1, Q_Y_AXIS_COUNTER_CLOCKWISE, 0, 1));
}

TEST_P(Parameters, ReachTheLatestRecordOrOneByItsIndex) {
  const OwnedId context = AccumulatingContext();
  EXPECT_EQ(Inquire(context, Q_RECORD_COUNT), 2);
  // A plain inquiry reads the latest record, which has 7 points; index 0 reaches the first, which
  // has 6.
  EXPECT_EQ(Inquire(context, Q_RECORD_POINT_COUNT), 7);
  EXPECT_EQ(Inquire(context, Q_RECORD_SOURCE), Q_SOURCE_POINT_LIST);
  EXPECT_EQ(QcalInquireSingle(context, 0, Q_RECORD_POINT_COUNT, nullptr), 6);

  // The library writes one value per point, so the buffer must be sized for the record that is
  // asked for.
  std::vector<int32_t> values(6);
  QcalInquireSingle(context, 0, Q_RECORD_WORLD_Y + Q_AS_INT32, values.data());
  EXPECT_THAT(values, ElementsAre(0, 0, 80, 80, 60, 18));
  values.resize(7);
  QcalInquire(context, Q_RECORD_PIXEL_X + Q_AS_INT32, values.data());
  EXPECT_THAT(values, ElementsAre(0, 60, 0, 60, 20, 7, 11));

  // Just outside the valid indices 0 and 1. The error is expected with checks on or off, and the
  // call returns 0.
  for (const int64_t index : {-1, 2}) {
    EXPECT_EQ(QcalInquireSingle(context, index, Q_RECORD_POINT_COUNT, nullptr), 0);
    EXPECT_TRUE(Refused("Invalid index."));
  }

  // Clearing also undoes the calibration. Inquiries about the latest record then answer 0, unlike
  // an index out of range.
  QcalControlInt64(context, Q_CLEAR_RECORDS, Q_DEFAULT);
  EXPECT_EQ(Inquire(context, Q_RECORD_COUNT), 0);
  EXPECT_EQ(Inquire(context, Q_RECORD_POINT_COUNT), 0);
  EXPECT_EQ(Inquire(context, Q_RECORD_MEAN_PIXEL_ERROR), 0);
  EXPECT_EQ(Inquire(context, Q_RUN_STATUS), Q_STATUS_NOT_CALIBRATED);
}

TEST_P(Parameters, OfAFixturingOffsetAreItsOwn) {
  const OwnedId offset = NewContext(Q_FIXTURING_OBJECT);
  const auto values = [&] {
    return std::array{Inquire(offset, Q_FIXTURING_X), Inquire(offset, Q_FIXTURING_Y),
                      Inquire(offset, Q_FIXTURING_ANGLE), Inquire(offset, Q_ALLOCATED_ON)};
  };
  QcalControlDouble(offset, Q_FIXTURING_X, 1.5);
  QcalControlDouble(offset, Q_FIXTURING_Y, 2.5);
  QcalControlDouble(offset, Q_FIXTURING_ANGLE, 30);
  EXPECT_THAT(values(), ElementsAre(1.5, 2.5, 30, Q_DEFAULT));
  // Q_DEFAULT resets Y to 0 instead of being stored as a number, and leaves X and the angle alone.
  QcalControlInt64(offset, Q_FIXTURING_Y, Q_DEFAULT);
  EXPECT_THAT(values(), ElementsAre(1.5, 0, 30, Q_DEFAULT));
}

TEST_P(Parameters, AreRefusedWithoutACalibrationOrWhenDeprecated) {
  const OwnedId image = NewImage(), context = NewContext(Q_DEFAULT);
  // This control is accepted even on an image without a calibration, where the offset below is
  // refused.
  QcalControlInt64(image, Q_NO_CONTROL, 0);
  EXPECT_TRUE(NoError());
  QcalControlInt64(image, Q_IMAGE_OFFSET_X, 1);
  EXPECT_TRUE(Refused("No calibration associated to the object."));

  // A failed inquiry must leave the caller's variable as it was, which the 7 reveals.
  double untouched = 7;
  QcalInquire(context, Q_CAMERA_POSITION_Y, &untouched);
  EXPECT_TRUE(
      Refused("Q_CAMERA_POSITION_[X-Z] are now deprecated, and must be replaced by Q_TOOL_POSITION_[X-Z]."));
  EXPECT_EQ(untouched, 7);
  QcalControlInt64(context, Q_CAMERA_POSITION_Z, 1);
  EXPECT_TRUE(Refused("are now deprecated"));

  // The checks find the missing calibration first; the calls themselves name the deprecation first.
  const char* const first = IsChecking() ? "No calibration associated" : "are now deprecated";
  QcalControlInt64(image, Q_CAMERA_POSITION_X, 1);
  EXPECT_TRUE(Refused(first));
  QcalInquire(image, Q_CAMERA_POSITION_X, &untouched);
  EXPECT_TRUE(Refused(first));
  EXPECT_EQ(untouched, 7);
}

TEST_F(ParameterChecks, RefuseControlsThatDoNotSuitTheObject) {
  const OwnedId fresh = NewContext(Q_LINEAR_INTERPOLATION), planar = DoublingContext(Q_LINEAR_INTERPOLATION);
  const OwnedId image = ImageOf(planar), robot = AccumulatingContext(),
                offset = NewContext(Q_FIXTURING_OBJECT);
  // Many of these types are valid elsewhere, and the refusal comes from the pairing. Q_POSE_METHOD
  // is accepted by a pinhole camera in kSettings but not by this linear interpolation context,
  // Q_TOOL_LINK needs a context, and Q_IMAGE_OFFSET_X needs an image.
  const struct {
    QVL_ID id;
    int64_t type;
    const char* message;
  } cases[] = {
      {Q_DEFAULT_UNIFORM_CALIBRATION, Q_TOOL_LINK, "Q_DEFAULT_UNIFORM_CALIBRATION cannot be used"},
      {offset, Q_TOOL_LINK, "Invalid control type."},
      {planar, 99, "Invalid control type."},
      {planar, Q_POSE_METHOD, "Invalid control type."},
      {planar, Q_RECORD_ROWS, "Invalid control type."},
      {planar, Q_RECORD_POINT_COUNT, "Read only value."},
      {planar, Q_RUN_STATUS, "Read only value."},
      {image, Q_MODEL_MODE, "Read only value."},
      {image, Q_RELATIVE_X, "Read only value."},
      {image, Q_UNITS_PER_PIXEL_X, "Read only value."},
      {image, Q_TOOL_LINK, "The parameter given works with calibration IDs, not an image ID."},
      {planar, Q_IMAGE_OFFSET_X, "The parameter given works with image IDs, not a calibration ID."},
      {planar, Q_Z_REFERENCE,
       "works only with images that have a constant pixel size, such as after calling"},
      {image, Q_EXTRA_VALUE, "works only with images that have a constant pixel size"},
      {fresh, Q_RELATIVE_X, "Invalid control value."},
      {planar, Q_RELATIVE_Z, "Invalid control value."},
      {planar, Q_TOOL_POSITION_Z, "Invalid control value."},
      {robot, Q_CAMERA_PRINCIPAL_X,
       "The specified parameters cannot be changed when calibrating with Q_ACCUMULATE."},
      {robot, Q_TOOL_POSITION_X, "must be moved using Q_ROBOT_BASE_COORDINATE_SYSTEM as reference."},
  };
  for (const auto& [id, type, message] : cases) {
    // The same value 1 goes to every case, so only the object and the type vary.
    QcalControlInt64(id, type, 1);
    EXPECT_TRUE(Refused(message)) << type;
  }
  // The refused 1 must not have replaced the principal point that the context already had.
  EXPECT_EQ(Inquire(robot, Q_CAMERA_PRINCIPAL_X), 32);
}

TEST_F(ParameterChecks, RefuseInquiriesThatCannotBeAnswered) {
  const OwnedId robot = AccumulatingContext();
  // Each case passes a null pointer, so the list also fixes the order of the checks: a bad flag on
  // a text or array is reported before the missing pointer. For a single number null is allowed,
  // and the value is returned.
  const std::pair<int64_t, const char*> ofBoth[] = {
      {Q_RECORD_POINT_COUNT + 0x7000000000, "Pointer type not supported."},
      {Q_RECORD_FIDUCIAL_TEXT + Q_DEFAULT, "This InquireType does not support any combination flag."},
      {Q_RECORD_UNIT_NAME + Q_NARROW_TEXT + Q_AS_INT8, "does not support any combination flag."},
      {Q_RECORD_PIXEL_X, "When inquiring an array, the output pointer UserVarPtr cannot be Q_NULL."},
      {Q_RECORD_UNIT_NAME, "cannot be Q_NULL."},
      {Q_RECORD_ROWS, "Invalid inquire type."},
  };
  for (const auto& [type, message] : ofBoth) {
    QcalInquire(robot, type, nullptr);
    EXPECT_TRUE(Refused(message)) << type;
    QcalInquireSingle(robot, 0, type, nullptr);
    EXPECT_TRUE(Refused(message)) << type;
  }

  // A count cannot be read as an identifier. The run status belongs to the context and not to a
  // record, so asking for it by index is refused, and a context that does not accumulate has no
  // records to index.
  QcalInquireSingle(robot, 0, Q_RECORD_POINT_COUNT + Q_AS_ID, nullptr);
  EXPECT_TRUE(Refused("Pointer type not supported."));
  QcalInquireSingle(robot, 0, Q_RUN_STATUS, nullptr);
  EXPECT_TRUE(Refused("Invalid inquire type."));
  QcalInquireSingle(DoublingContext(Q_DEFAULT), 0, Q_RECORD_POINT_COUNT, nullptr);
  EXPECT_TRUE(Refused("Invalid calibration mode."));
}

}  // namespace
}  // namespace qvl::test
