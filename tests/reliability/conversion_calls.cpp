// The actions that use a calibration: on points, results, images, warps and drawings.
#include <algorithm>

#include "reliability/caller.h"

namespace qvl::test {
namespace {

int64_t Direction(Caller& c) {
  return c.OneOf({Q_FROM_PIXELS, Q_TO_PIXELS}) | c.Option(Q_REJECT_BEHIND) | c.Option(Q_REJECT_OUTSIDE, 0.1);
}

std::vector<double> Coordinates(Caller& c, int64_t count) {
  std::vector<double> values(count);
  std::ranges::generate(values, [&] { return c.Real(-50, 200); });
  return values;
}

// Mostly short lists; about 3 in 100 draw from a range up to 5000.
int64_t PointCount(Caller& c) { return c.Between(1, c.Chance(0.03) ? 5000 : 20); }

void ConvertPoint(Caller& c) {
  double x = 0, y = 0;
  QVL_CALL(c, QcalTransformCoordinate, c.Calibrated(), c.Garble(Direction(c)), c.Real(-50, 200),
           c.Real(-50, 200), c.Pointer(&x), c.Pointer(&y));
}

// The arrays are no longer than the layout needs, so that a sanitizer sees a step too far.
void ConvertList(Caller& c) {
  const int64_t count = PointCount(c);
  const int64_t layout = c.OneOf({0, Q_POINT_PAIRS, Q_POINT_ANGLE_TRIPLES, Q_POINT_PAIRS_AND_ANGLES});
  // Sizes one side of the conversion, input or result, to fit the layout. For 5 points, x gets 15
  // values for angle triples, 10 for pairs and angles, 10 for pairs when y is absent, and
  // otherwise 5. Whenever y is present it gets 5.
  const auto side = [&](std::vector<double>& x, std::vector<double>& y) {
    // Without a layout flag both arrays are needed, so y is left out only when hostility strikes.
    // With a flag, either form is ordinary.
    const bool hasY = layout == 0 ? !c.Strikes() : c.Chance(0.5);
    const bool hasPairs = layout == Q_POINT_PAIRS_AND_ANGLES || (layout == Q_POINT_PAIRS && !hasY);
    x = Coordinates(c, count * (layout == Q_POINT_ANGLE_TRIPLES ? 3 : hasPairs ? 2 : 1));
    y = Coordinates(c, hasY ? count : 0);
  };
  std::vector<double> x, y, resultX, resultY;
  side(x, y);
  // Drawn apart from the input, so separate x and y may go in and pairs come out.
  side(resultX, resultY);
  // In place, the results go over the input arrays, which keep the sizes that were drawn for the
  // input side.
  const bool inPlace = c.Chance(0.2);
  QVL_CALL(c, QcalTransformCoordinateList, c.Calibrated(), Direction(c) | layout, c.Count(count),
           c.Pointer(x.data()), y.data(), c.Pointer((inPlace ? x : resultX).data()),
           (inPlace ? y : resultY).data());
}

void Convert3dList(Caller& c) {
  const int64_t count = PointCount(c);
  const int64_t mode = c.OneOf({0, 0, Q_ONTO_PLANE, Q_UNIT_DIRECTION_VECTOR, Q_DEPTH_MAP}) |
                       c.Option(Q_SKIP_NORMALIZATION, 0.1) | c.Option(Q_REJECT_BEHIND) |
                       c.Option(Q_REJECT_OUTSIDE);
  const auto system = [&] { return c.Chance(0.4) ? Q_PIXEL_COORDINATE_SYSTEM : CoordinateSystem(c); };
  // Takes the vector by reference, because the pointer must stay valid during the call. Input and
  // result draw separately, so z may be given on one side and null on the other.
  const auto optional = [&](std::vector<double>& z) { return c.Chance(0.6) ? z.data() : nullptr; };
  std::vector<double> x = Coordinates(c, count), y = Coordinates(c, count), z = Coordinates(c, count);
  std::vector<double> resultX(count), resultZ(count);
  // The y array is both input and result here, while x and z have result arrays of their own. This
  // mixes conversion in place with conversion to new memory in one call.
  QVL_CALL(c, QcalTransformCoordinate3dList, c.Calibrated(), system(), system(), c.Count(count),
           c.Pointer(x.data()), c.Pointer(y.data()), optional(z), c.Pointer(resultX.data()),
           c.Pointer(y.data()), optional(resultZ), c.Garble(mode));
}

void ConvertResult(Caller& c) {
  // Drawn once and shared, so that the first two calls ask about the same object, direction and
  // type. The third takes a type of its own, since it is meant for angles.
  const QVL_ID id = c.Calibrated();
  const int64_t direction = c.Garble(Direction(c) | c.Option(Q_Y_SCALE_ONLY));
  const int64_t type =
      c.Code({Q_MEASURED_AREA, Q_MEASURED_ALONG_X, Q_MEASURED_ALONG_Y, Q_MEASURED_LENGTH, Q_ANGLE});
  double result = 0;
  QVL_CALL(c, QcalTransformResult, id, direction, type, c.Real(-9, 400), c.Pointer(&result));
  QVL_CALL(c, QcalTransformResultInRegion, id, direction, type, c.Integer(-9, 60), c.Integer(-9, 60),
           c.Integer(50, 200), c.Integer(50, 200), c.Real(-9, 400), c.Pointer(&result));
  QVL_CALL(c, QcalTransformResultAtPosition, id, direction, c.Code({Q_ANGLE}), c.Real(0, 160), c.Real(0, 120),
           c.Real(-9, 400), c.Pointer(&result));
}

int64_t CorrectionMode(Caller& c) {
  return c.OneOf({0, 0, 0, Q_FIT_INSIDE, Q_FIT_WHOLE, Q_USE_DESTINATION_CALIBRATION});
}

int64_t CorrectionType(Caller& c) {
  return c.Code({Q_DEFAULT, Q_DEFAULT, Q_CORRECT_ALL, Q_CORRECT_LENS_DISTORTION_ONLY});
}

// With no context held, Live gives Q_NULL, and that is passed on as it is.
QVL_ID CorrectingContext(Caller& c) { return c.Id(c.Chance(0.5) ? Q_DEFAULT : c.Live(Kind::Context)); }

void Correct(Caller& c) {
  const int64_t interpolation =
      c.OneOf({Q_INTERPOLATE_BILINEAR, Q_INTERPOLATE_BICUBIC, Q_INTERPOLATE_NEAREST}) +
      c.OneOf({0, Q_BORDER_REPLICATE, Q_BORDER_KEEP, Q_BORDER_CLEAR, Q_BORDER_ANY});
  // Source and destination are drawn independently, so they may be the same image.
  QVL_CALL(c, QcalTransformImage, c.Id(Kind::Image), c.Id(Kind::Image), CorrectingContext(c),
           c.Code({Q_DEFAULT, interpolation, interpolation}), CorrectionType(c),
           c.Garble(Q_OUTPUT_IMAGE + CorrectionMode(c)));
}

// Fills a new map from the source and returns it even if the transformation failed, so a warp may
// also meet a map that was never filled. The result is Q_NULL if the map could not be created.
QVL_ID ExtractMap(Caller& c, QVL_ID source, int64_t type, int64_t output) {
  const QVL_ID map = NewBuffer(c, Q_LUT, 40, 30, c.Strikes() ? 3 : 1, type);
  QVL_CALL(c, QcalTransformImage, source, c.Id(map), CorrectingContext(c), c.Code({Q_DEFAULT}),
           CorrectionType(c), c.Garble(output + CorrectionMode(c)));
  return map;
}

void Warp(Caller& c) {
  int64_t type = c.OneOf({Q_IDENTITY, Q_WARP_POLYNOMIAL, Q_WARP_POLYNOMIAL, Q_WARP_LUT});
  QVL_ID first = Q_NULL, second = Q_NULL;
  if (type == Q_WARP_POLYNOMIAL) {
    std::vector<double> rows = {c.Uniform(-1, 2),       0.2, 3, -0.1, c.Uniform(-1, 2), 5,
                                c.Uniform(-0.02, 0.02), 0,   1};
    // Either the full 3 by 3 matrix or, cut to 6 elements, its first two rows. NewMatrix finds the
    // number of rows by dividing by the width: 9 / 3 = 3 or 6 / 3 = 2.
    rows.resize(c.OneOf({6, 9}));
    first = NewMatrix(c, 3, rows, 32 + Q_FLOAT);
  } else if (type == Q_WARP_LUT) {
    // One source and one type serve both maps, so that the X and Y maps ordinarily belong
    // together.
    const QVL_ID source = c.Id(Kind::Image);
    const int64_t mapType = c.OneOf({16, 32, 32, 32}) + Q_SIGNED;
    first = ExtractMap(c, source, mapType, Q_OUTPUT_X_MAP);
    second = ExtractMap(c, source, mapType, Q_OUTPUT_Y_MAP);
    // Drawn without regard to the map type, so 31 fraction bits may come with a 16-bit map.
    type += c.Option(Q_FRACTION_BITS + c.OneOf({5, 10, 10, 31}), 0.8);
  }
  // Only a warp that got its second map can be whole; it passes four zeros where the others pass
  // 2, 0, 35 and a number from 1 to 60.
  const bool whole = second != Q_NULL && c.Chance(0.5);
  QVL_CALL(c, QcalWarp, c.Calibrated(), c.Calibrated(), c.Id(first), c.Id(second), c.Real(whole ? 0 : 2),
           c.Real(0), c.Real(whole ? 0 : 35), c.Real(whole ? 0 : c.Uniform(1, 60)), c.Integer(2, 6),
           c.Integer(2, 6), c.Garble(type),
           c.Garble(type == Q_WARP_POLYNOMIAL && c.Chance(0.5) ? c.Between(1, 3) : Q_DEFAULT));
}

void Draw(Caller& c) {
  // Gives 0 to 6 times the flag, with or without the crossing option. It is added only to the
  // three coordinate system operations below.
  const int64_t elements = c.Between(0, 6) * Q_ONLY_AXES + c.Option(Q_PLACE_CROSSING);
  // Pairs each operation with a source that suits it. Garble and Id may then spoil either half on
  // its own, so that a wrong operation meets a right object and the other way round.
  const auto [operation, source] = c.OneOf<std::pair<int64_t, QVL_ID>>({
      {c.OneOf({Q_DRAW_MEASURED_POINTS, Q_DRAW_CONVERTED_POINTS, Q_DRAW_GRID_FIDUCIAL}),
       c.Live(Kind::Context)},
      {c.OneOf({Q_DRAW_VALID_REGION, Q_DRAW_VALID_REGION_FILLED}), c.Live(Kind::Context)},
      {Q_DRAW_POSE_VECTOR, c.Live(Kind::Offset)},
      {Q_DRAW_ABSOLUTE_COORDINATE_SYSTEM + elements, c.Calibrated()},
      {Q_DRAW_RELATIVE_COORDINATE_SYSTEM + elements, c.Chance(0.5) ? Q_NULL : c.Calibrated()},
      {Q_DRAW_PIXEL_COORDINATE_SYSTEM + elements, Q_NULL},
  });
  // The default graphics stand in until an action has created some, so drawing needs no earlier
  // call.
  const QVL_ID graphics = c.Live(Kind::Graphics);
  QVL_CALL(c, QcalDraw, c.Id(graphics == Q_NULL ? Q_DEFAULT : graphics), c.Id(source),
           c.Id(c.Chance(0.8) ? Kind::Image : Kind::List), c.Garble(operation), c.Code({0, Q_DEFAULT}),
           c.Code({Q_DEFAULT}));
}

}  // namespace

std::span<const Action> ConversionActions() {
  // Static, because the returned span points into it.
  static constexpr Action kActions[] = {{ConvertPoint, 2},  {ConvertList, 4}, {Convert3dList, 6},
                                        {ConvertResult, 3}, {Correct, 8},     {Warp, 4},
                                        {Draw, 8}};
  return kActions;
}

}  // namespace qvl::test
