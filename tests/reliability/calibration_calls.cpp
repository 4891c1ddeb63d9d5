// The actions that make, calibrate, move, control and store calibrations.
#include <algorithm>

#include "reliability/caller.h"
#include "reliability/production_line.h"
#include "support/scene_image.h"

namespace qvl::test {
namespace {

// Point lists, rendered pictures and the row and column counts given to QcalGrid all come from
// this one layout, so they agree unless a call spoils them on purpose.
const GridLayout kGrid = SmallScene().grid();

Scene RandomScene(Caller& c) {
  const double tilt = c.OneOf({0.0, 11.0, 30.0, 30.0, 45.0, 80.0}), axis = c.Uniform(0, 360);
  const double roll = c.OneOf({0.0, 90.0, c.Uniform(0, 360)});
  return SmallScene(tilt, axis, roll, c.OneOf({0.0, 0.15, -0.15}));
}

// The identifier may be unfit for the inquiry. The error is taken here so that it is not blamed on
// the next call.
int64_t ModeOf(QVL_ID id) {
  const int64_t mode = QcalInquire(id, Q_MODEL_MODE, nullptr);
  TakeError();
  return mode;
}

bool Is3d(int64_t mode) { return mode == Q_PINHOLE_CAMERA || mode == Q_3D_ROBOTICS; }

// Picks an operation that suits the mode in most calls. For robotics, half of the calls accumulate
// a view and do not calibrate at once.
int64_t Operation(Caller& c, int64_t mode) {
  if (mode == Q_3D_ROBOTICS && c.Chance(0.5))
    return Q_ACCUMULATE;
  // The comparison works as an exclusive or: without a strike the mode gets its own family of
  // operations, with one it gets the other. A planar mode that is struck is thus asked to displace
  // a camera.
  if (Is3d(mode) != c.Strikes())
    return c.Code({Q_DEFAULT, Q_FULL_CALIBRATION, Q_DISPLACE_CAMERA_COORD, Q_DISPLACE_RELATIVE_COORD});
  return c.Code({Q_DEFAULT, Q_DEFAULT, Q_FULL_CALIBRATION, Q_LINEAR_INTERPOLATION, Q_PLANAR_PERSPECTIVE});
}

// Damages either the pixel or the world side of the list, in one place or throughout. There must
// be at least one pair, because an index is drawn from 0 to size - 1.
void Spoil(Caller& c, PointPairs& pairs) {
  const bool pixels = c.Chance(0.5);
  // References to the chosen side, so the cases below change the caller's list itself.
  std::vector<double>& x = pixels ? pairs.pixelX : pairs.worldX;
  std::vector<double>& y = pixels ? pairs.pixelY : pairs.worldY;
  const int64_t one = c.Between(0, pairs.size() - 1);
  const double worst = c.WorstReal();
  const auto each = [](std::vector<double>& values, auto change) {
    std::ranges::transform(values, values.begin(), change);
  };
  // The cases run from one bad coordinate to a whole side shifted or scaled out of range. Not all
  // are fatal: swapping x and y only mirrors the side, and `one` may be 0, which makes case 2
  // change nothing.
  switch (c.Between(0, 9)) {
    case 0: x[one] = worst; break;
    case 1: pairs.worldZ[one] = worst; break;
    case 2: x[one] = x[0], y[one] = y[0]; break;
    // Appends an exact copy, so the list grows and a later round may draw the copy's index.
    case 3: pairs.Add(pairs.Pixel(one), pairs.World(one)); break;
    // Puts the whole side on the diagonal, from which no plane can be calibrated.
    case 4: y = x; break;
    case 5: std::swap(x, y); break;
    case 6: each(y, [&](double) { return c.Uniform(0, 100); }); break;
    case 7: each(y, [&](double value) { return value + worst; }); break;
    // Falls through on purpose: case 8 scales both axes by the same factor, while case 9 scales y
    // alone.
    case 8: each(x, [&](double value) { return value * worst; }); [[fallthrough]];
    default: each(y, [&](double value) { return value * worst; });
  }
}

// Planar points are announced by a null z array, even though the list has z values of its own. The
// count is read after any spoiling and so includes added pairs.
void List(Caller& c, QVL_ID context, const PointPairs& pairs, bool inSpace, int64_t operation) {
  QVL_CALL(c, QcalList, context, c.Pointer(pairs.pixelX.data()), c.Pointer(pairs.pixelY.data()),
           c.Pointer(pairs.worldX.data()), c.Pointer(pairs.worldY.data()),
           inSpace ? pairs.worldZ.data() : nullptr, c.Count(pairs.size()), operation, c.Code({Q_DEFAULT}));
}

// Builds world points, lets a random scene observe them, spoils the result now and then and passes
// it on. The points fit a real camera until noise or Spoil gets at them.
void CalibrateFromList(Caller& c) {
  const QVL_ID context = c.Id(Kind::Context);
  const int64_t mode = ModeOf(context);
  // Points off the plane make sense for a camera model; the other modes still get them in 3 of 100
  // calls, to be refused or handled.
  const bool inSpace = c.Chance(Is3d(mode) ? 0.3 : 0.03);
  std::vector<Vec3> world = kGrid.Points();
  if (c.Chance(0.4)) {
    // From 3 to 9 points lies around the least that a calibration needs, where few or no points
    // are left to spare.
    world.resize(c.Between(3, 9));
    // The comma expression first takes a place from the grid and then replaces its x by a random
    // one.
    for (Vec3& point : world)
      point = kGrid.At(c.Uniform(0, 3), 0), point.x = c.Uniform(0, 200);
  }
  // Runs after the points were replaced, so that z is set for both kinds of list, to 0 for planar
  // ones.
  for (Vec3& point : world)
    point.z = inSpace ? c.Uniform(-40, 40) : 0;
  const Scene scene = RandomScene(c);
  PointPairs pairs = scene.Observe(world).WithNoise(c.OneOf({0.0, 0.1, 3.0}));
  // Damage can pile up: one round or more in 30 of 100 lists, two or more in 9, three or more in
  // about 3.
  while (c.Chance(0.3))
    Spoil(c, pairs);
  List(c, context, pairs, inSpace, Operation(c, mode));
}

// Asks for the views gathered so far to be calibrated, in one of two ways: a list without points,
// or a grid without an image.
void CompleteAccumulation(Caller& c, QVL_ID context) {
  if (c.Chance(0.5))
    QVL_CALL(c, QcalList, context, nullptr, nullptr, nullptr, nullptr, nullptr, 0, c.Code({Q_DEFAULT}),
             Q_DEFAULT);
  else
    QVL_CALL(c, QcalGrid, context, Q_NULL, 0, 0, c.Real(0), 0, 0, 0, 0, c.Code({Q_DEFAULT}), Q_DEFAULT);
}

// The context need not have gathered any views, so this also completes an accumulation that was
// never begun.
void CompleteAny(Caller& c) { CompleteAccumulation(c, c.Id(Kind::Context)); }

// Writes the pose row by row, the rotation on the left and the shift in the last column. A shift
// of (4, -9, 0) puts 4 at index 3 and -9 at index 7.
QVL_ID PoseMatrix(Caller& c, const Motion& pose, int64_t type) {
  const auto& [r, t] = pose;
  return NewMatrix(c, 4, {r[0], r[1], r[2], t.x, r[3], r[4], r[5], t.y, r[6], r[7], r[8], t.z, 0, 0, 0, 1},
                   type);
}

// Gives the context two to four views, each as a tool pose followed by the points seen from there.
// The pose has to be set first, since the points are accumulated for the pose that is current.
void AccumulateViews(Caller& c, QVL_ID context) {
  const RobotCell cell;
  for (int64_t views = c.Between(2, 4); views > 0; --views) {
    const Scene view = RandomScene(c);
    // One cell serves all views, so the tool poses and the camera views describe the same robot
    // and can be solved together.
    const QVL_ID matrix = PoseMatrix(c, cell.ToolInBase(view), 64 + Q_FLOAT);
    QVL_CALL(c, QcalSetCoordinateSystem, context, Q_TOOL_COORDINATE_SYSTEM, Q_ROBOT_BASE_COORDINATE_SYSTEM,
             Q_POSE_MATRIX_4X4, matrix, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT);
    List(c, context, view.GridPoints(), false, Q_ACCUMULATE);
  }
  // One time in five the views are left pending, so later actions meet a context in the middle of
  // an accumulation.
  if (c.Chance(0.8))
    CompleteAccumulation(c, context);
}

// Calibrates from a picture of a chessboard or dot grid, usually one made for this call, with a
// grid type that fits it. An older image may be used as well, which need not show any grid.
void CalibrateFromGrid(Caller& c) {
  // Rendered on the first call and kept, so later calls only copy the picture into a buffer.
  static const SceneImage kBoard = Render(SmallScene(25), Chessboard(kGrid), {.blur = 0.7, .noise = 1});
  static const SceneImage kDots = Render(SmallScene(25), DotGrid(kGrid, 14), {.blur = 0.7, .noise = 1});
  const bool board = c.Chance(0.6);
  if (c.Chance(0.7))
    c.Hold(Kind::Image, (board ? kBoard : kDots).ToBuffer(c.OneOf({8, 16}), c.Chance(0.2) ? 3 : 1));

  const QVL_ID context = c.Id(Kind::Context);
  if (c.Chance(0.3))
    QVL_CALL(c, QcalControlInt64, context, Q_GRID_PARTIAL, board ? Q_ENABLE : Q_DISABLE);
  // Asks the context itself, because partial search may have been set by an earlier action or the
  // call above may have failed. Row and column counts are then passed as unknown.
  const bool partial = QcalInquire(context, Q_GRID_PARTIAL, nullptr) == Q_ENABLE;
  const int64_t mode = ModeOf(context);
  // The plain search option is added for dot grids only, the axis options for both types.
  const int64_t type = (board ? Q_CHESSBOARD_GRID : Q_DOT_GRID + c.Option(Q_PLAIN_DOT_SEARCH)) +
                       c.Option(c.OneOf({Q_Y_AXIS_CLOCKWISE, Q_Y_AXIS_COUNTER_CLOCKWISE}));
  QVL_CALL(c, QcalGrid, context, c.Id(c.Chance(0.8) ? c.Latest(Kind::Image) : c.Live(Kind::Image)),
           c.Real(-9, 9), c.Real(0), c.Real(Is3d(mode) ? c.Option(5) : 0),
           c.Integer(partial ? Q_UNKNOWN : kGrid.rows), c.Integer(partial ? Q_UNKNOWN : kGrid.columns),
           c.Real(50), c.Real(c.Strikes() ? Q_FROM_FIDUCIAL : 50), Operation(c, mode), c.Garble(type));
}

// Files the new object under the kind that matches its mode, since later actions draw identifiers
// by kind. Whatever is neither a fixturing offset nor a bare identifier counts as a context.
void Allocate(Caller& c) {
  const int64_t mode =
      c.Code({Q_DEFAULT, Q_PLANAR_PERSPECTIVE, Q_PINHOLE_CAMERA, Q_3D_ROBOTICS, Q_UNIFORM_TRANSFORMATION,
              Q_FIXTURING_OBJECT, Q_FIXTURING_OBJECT, Q_BARE_IDENTIFIER});
  // Gives the library somewhere to write the identifier; the one that is kept is the return value.
  QVL_ID stored = Q_NULL;
  c.Keep(mode == Q_FIXTURING_OBJECT  ? Kind::Offset
         : mode == Q_BARE_IDENTIFIER ? Kind::Bare
                                     : Kind::Context,
         QVL_CALL(c, QcalAlloc, c.Id(Q_DEFAULT), mode, c.Code({Q_DEFAULT}), c.Pointer(&stored)));
}

void Associate(Caller& c) {
  QVL_CALL(c, QcalAssociate, c.Chance(0.05) ? Q_NULL : c.Calibrated(), c.Id(Kind::Image),
           c.Code({Q_DEFAULT, Q_DEFAULT, Q_DEFAULT, Q_RESTORE_CALIBRATION}));
}

// Half of the angles are 0, and the rest reach past a full turn in both directions.
void Uniform(Caller& c) {
  QVL_CALL(c, QcalUniform, c.Calibrated(), c.Real(-50, 50), c.Real(-50, 50), c.Real(0.5, 4), c.Real(0.5, 4),
           c.Real(c.Chance(0.5) ? 0 : c.Uniform(-400, 400)), c.Code({Q_DEFAULT}));
}

// Every number that names a parameter lies in one of these ranges, among some that name none.
int64_t ParameterType(Caller& c) {
  // The pair {0, 0} is no range: it leads to the list of named parameters further down. Ranges
  // that matter more are entered twice.
  const auto [first, last] = c.OneOf<std::pair<int64_t, int64_t>>({{100, 124},
                                                                   {100, 124},
                                                                   {125, 142},
                                                                   {125, 142},
                                                                   {148, 163},
                                                                   {148, 163},
                                                                   {199, 214},
                                                                   {199, 214},
                                                                   {141, 142},
                                                                   {1370, 1376},
                                                                   {1663, 1673},
                                                                   {2185, 2188},
                                                                   {2394, 2399},
                                                                   {0, 0},
                                                                   {0, 0}});
  if (first != 0)
    return c.Between(first, last);
  return c.Code({Q_GRID_DOT_POLARITY,
                 Q_AXES_FLIPPED,
                 Q_CLEAR_RECORDS,
                 Q_CAMERA_FOCAL_SCALE,
                 Q_ALLOCATED_ON,
                 Q_RECORD_SOURCE,
                 Q_Y_AXIS_SENSE,
                 Q_STREAM_SIZE,
                 Q_PIXEL_ASPECT,
                 Q_HAS_Z_REFERENCE,
                 Q_NO_CONTROL,
                 Q_RECORD_MEAN_PIXEL_ERROR,
                 Q_RECORD_MAX_PIXEL_ERROR,
                 Q_RECORD_MEAN_WORLD_ERROR,
                 Q_RECORD_MAX_WORLD_ERROR,
                 Q_OVERALL_MEAN_PIXEL_ERROR,
                 Q_OVERALL_MAX_PIXEL_ERROR,
                 Q_OVERALL_MEAN_WORLD_ERROR,
                 Q_OVERALL_MAX_WORLD_ERROR,
                 Q_FIXTURING_X,
                 Q_FIXTURING_Y,
                 Q_FIXTURING_ANGLE});
}

// A small share of calls goes to a fixturing offset, which lacks most of what a calibration has.
QVL_ID ObjectWithParameters(Caller& c) { return c.Chance(0.08) ? c.Id(Kind::Offset) : c.Calibrated(); }

// Tries values until one is accepted.
void Control(Caller& c) {
  // Contexts get a share of their own, because ObjectWithParameters may also return images and
  // other calibrated objects.
  const QVL_ID id = c.Chance(0.4) ? c.Id(Kind::Context) : ObjectWithParameters(c);
  const int64_t type = ParameterType(c);
  if (type == Q_CONTEXT_NAME) {  // Its value is an address.
    // The text ends in a lone surrogate, for which UTF-8 has no form, so the name also tests the
    // conversion.
    QVL_CALL(c, QcalControlInt64, id, type, reinterpret_cast<intptr_t>(c.Pointer(u"a name \xD800")));
    QVL_CALL(c, QcalControlDouble, id, type + Q_NARROW_TEXT, c.OneOf<double>({NAN, -1, 0, 1e300, Q_DEFAULT}));
    // Leaves before the loop below, whose small integers would be taken for addresses.
    return;
  }
  // Stays with one object and one parameter for up to four values, so that a parameter which takes
  // few values is still changed fairly often.
  int attempts = 4;
  do {
    if (c.Chance(0.45))
      QVL_CALL(c, QcalControlDouble, id, type, c.Chance(0.4) ? c.WorstReal() : c.Uniform(-1, 2));
    else
      QVL_CALL(c, QcalControlInt64, id, type,
               c.Code({0, 1, 2, 3, 8, 16, 32, 70, Q_ENABLE, Q_DISABLE, Q_USER_DEFINED, Q_BRIGHT_DOTS,
                       Q_PLANNED, Q_RATIO, Q_ANGLE, Q_PIXEL_DISTANCE, Q_FREE_SHAPE, Q_DEFAULT}));
  } while (!c.Succeeded() && --attempts > 0);
}

void InquireAny(Caller& c) {
  // Holds 512 * 8 = 4096 bytes, because the parameter is random and some answers are texts or
  // arrays and not single numbers.
  std::vector<double> answer(512);
  // The flags are merged with "or" and not added, so a bit that the parameter number already
  // contains does not carry into another.
  const int64_t type = ParameterType(c) | c.Option(Q_DEFAULT, 0.1) |
                       c.Option(c.OneOf({Q_AS_INT8, Q_AS_INT16, Q_AS_INT32, Q_AS_FLOAT, Q_AS_DOUBLE, Q_AS_ID,
                                         Q_AS_INT64, Q_NARROW_TEXT, Q_TEXT_CAPACITY}));
  QVL_CALL(c, QcalInquire, ObjectWithParameters(c), type, c.Pointer(answer.data()));
  QVL_CALL(c, QcalInquireSingle, c.Id(Kind::Context), c.Integer(0, 2), type, c.Pointer(answer.data()));
}

// How many of the four numbers each pose form uses, indexed by the form. It needs an entry for
// every form that the two functions below can draw.
constexpr int kValuesOfForm[] = {0, 3, 4, 4, 3, 0, 0, 1, 1, 1, 3, 3, 3, 3, 3, 1};

// Supplies a matrix of the size that the form reads, and Q_NULL for forms that take plain numbers.
QVL_ID MatrixOfForm(Caller& c, int64_t form) {
  // Half of the turns are about the z axis and keep the plane level; the others tilt it.
  const Motion turn = Motion::Turn({c.Chance(0.5) ? 0 : 0.4, 0, 1}, c.Uniform(0, 360));
  const int64_t type = c.OneOf({32 + Q_FLOAT, 64 + Q_FLOAT});
  if (form == Q_POSE_MATRIX_3X3)
    return c.Id(NewMatrix(c, 3, {turn.rotation.begin(), turn.rotation.end()}, type));
  return c.Id(form == Q_POSE_MATRIX_4X4 ? PoseMatrix(c, Motion::Shift({4, -9, 0}) * turn, type) : Q_NULL);
}

void SetCoordinateSystem(Caller& c) {
  const int64_t form = c.Between(0, Q_POSE_EULER_ZYX);
  const int64_t flags = c.OneOf({0, Q_REPLACE_POSE, Q_MOVE_POSE}) + c.Option(Q_DO_NOT_MODIFY_CORRECTED_INFO);
  // Numbers beyond those the form uses are Q_DEFAULT. The used ones are often 0, so that unturned
  // and unshifted axes occur too.
  const auto value = [&](int i) {
    return c.Real(i >= kValuesOfForm[form] ? Q_DEFAULT : c.Option(1, 0.6) * c.Between(-90, 90));
  };
  // Only the argument is garbled. The matrix and the numbers still follow the form that was drawn,
  // so a changed form meets values that do not fit it.
  QVL_CALL(c, QcalSetCoordinateSystem, c.Calibrated(),
           c.Chance(0.4) ? Q_RELATIVE_COORDINATE_SYSTEM : CoordinateSystem(c), CoordinateSystem(c),
           c.Garble(form + flags), MatrixOfForm(c, form), value(0), value(1), value(2), value(3));
}

void GetCoordinateSystem(Caller& c) {
  // Reaches further than setting does, up to Q_POSE_KEEPS_PLANE, a form that is used here only for
  // asking.
  const int64_t form = c.Between(0, Q_POSE_KEEPS_PLANE);
  double values[4];
  // An address is passed for each number the form yields and null for the others; a strike turns
  // this round for that one output.
  const auto output = [&](int i) { return (i < kValuesOfForm[form]) != c.Strikes() ? &values[i] : nullptr; };
  QVL_CALL(c, QcalGetCoordinateSystem, c.Calibrated(), CoordinateSystem(c), CoordinateSystem(c),
           c.Garble(form), MatrixOfForm(c, form), output(0), output(1), output(2), output(3));
}

// The shift in z is mostly 0, and only now and then does it move the origin off the plane.
void RelativeOrigin(Caller& c) {
  QVL_CALL(c, QcalRelativeOrigin, c.Calibrated(), c.Real(-50, 50), c.Real(-50, 50), c.Real(c.Option(7, 0.15)),
           c.Real(-400, 400),
           c.Code({Q_DEFAULT, Q_MOVE_POSE, Q_REPLACE_POSE + Q_DO_NOT_MODIFY_CORRECTED_INFO}));
}

// Either learns an offset, with no object to move and an offset object to fill, or moves a
// calibrated object, with a learned offset in half of the calls or more.
void Fixture(Caller& c) {
  const bool learns = c.Chance(0.3);
  // Pairs each kind of location with the count of numbers it uses: a point with an angle needs
  // three, two points need four. The last entry yields the codes 16 to 176 in steps of 16, with
  // one number each.
  const auto [location, used] = c.OneOf<std::pair<int64_t, int>>({{Q_LOCATION_POINT_AND_ANGLE, 3},
                                                                  {Q_LOCATION_POINT_AND_ANGLE, 3},
                                                                  {Q_LOCATION_TWO_POINTS, 4},
                                                                  {Q_SAME_AS_SOURCE, 0},
                                                                  {16 * c.Between(1, 11), 1}});
  const auto value = [&, count = used](int i) { return c.Real(i < count ? c.Between(0, 30) : Q_DEFAULT); };
  QVL_CALL(c, QcalFixtureDouble, learns ? c.Id(Q_NULL) : c.Calibrated(),
           c.Id(learns || c.Chance(0.5) ? c.Live(Kind::Offset) : Q_NULL),
           c.Garble((learns ? Q_LEARN_OFFSET : Q_MOVE_RELATIVE) + c.Between(0, Q_FIXTURE_SHIFT_AND_TURN)),
           c.Garble(location), c.OneOf<QVL_ID>({Q_NULL, Q_DEFAULT, c.Calibrated(), c.Calibrated()}), value(0),
           value(1), value(2), value(3));
}

// A null name would be asked for on the terminal, if there is one.
void SaveAndRestore(Caller& c) {
  const std::string name = c.FileName(c.Chance(0.7) ? ".qca" : ".tif");
  // Widens byte by byte, which is correct for ASCII names only.
  const std::u16string wide(name.begin(), name.end());
  const int64_t flag = c.Code({Q_DEFAULT, Q_EMBEDDED_CONTEXT});
  QVL_ID stored = Q_NULL;
  if (c.Chance(0.5)) {
    // Files ending in .tif are not written here, only restored from. With checking on the narrow
    // name goes in untouched, as it does in the wide save and in both restores.
    if (name.ends_with(".qca"))
      QVL_CALL(c, QcalSaveA, c.checking() ? name.c_str() : c.Pointer(name.c_str()), c.Id(Kind::Context),
               c.Code({Q_DEFAULT}));
    // Restores whether or not the save succeeded, so missing and unsuitable files are tried as
    // well.
    c.Keep(Kind::Context, QVL_CALL(c, QcalRestoreA, name.c_str(), c.Id(Q_DEFAULT), flag, c.Pointer(&stored)));
  } else {
    if (name.ends_with(".qca"))
      QVL_CALL(c, QcalSaveW, wide.c_str(), c.Id(Kind::Context), c.Code({Q_DEFAULT}));
    c.Keep(Kind::Context, QVL_CALL(c, QcalRestoreW, wide.c_str(), c.Id(Q_DEFAULT), flag, c.Pointer(&stored)));
  }
}

// Asks for the size, stores the context in memory or in a file, and then loads, restores or
// inspects what was stored. Both of the first two steps use the same version, since the size
// depends on it.
void Stream(Caller& c) {
  const double version = c.Real(c.OneOf<double>({Q_DEFAULT, Q_DEFAULT, 8, 8.5, 9, 10, 10.2}));
  QVL_ID id = c.Id(Kind::Context);
  int64_t size = 0;
  QVL_CALL(c, QcalStreamW, nullptr, Q_DEFAULT, Q_INQUIRE_SIZE_BYTE, c.Code({Q_MEMORY}), version, Q_DEFAULT,
           c.Pointer(&id), &size);
  // Without a valid size there is no telling how large the buffer for storing must be.
  if (!c.Succeeded())
    return;

  const int64_t type = c.OneOf({Q_MEMORY, Q_FILE});
  // The same string is a file name in one case and the buffer itself in the other, with exactly
  // the size that was reported.
  std::string target = type == Q_FILE ? c.FileName(".qca") : std::string(size, '\0');
  QVL_CALL(c, QcalStreamA, target.data(), Q_DEFAULT, Q_STORE, type, version, c.Code({Q_DEFAULT}),
           c.Pointer(&id), c.Pointer(&size));

  const int64_t operation = c.OneOf({Q_LOAD, Q_RESTORE, Q_INQUIRE_CALIBRATION_MODE});
  // Loading fills a context that exists already, while restoring creates one and writes its
  // identifier here, so it starts out as Q_NULL.
  id = operation == Q_LOAD ? c.Id(Kind::Context) : Q_NULL;
  QVL_CALL(c, QcalStreamA, type == Q_FILE ? target.data() : c.Pointer(target.data()), c.Id(Q_DEFAULT),
           operation, type, c.Real(Q_DEFAULT), c.Code({Q_DEFAULT}),
           operation == Q_INQUIRE_CALIBRATION_MODE ? nullptr : c.Pointer(&id), c.Pointer(&size));
  // Only a restored context is new. After loading, the identifier is one that the caller drew from
  // its own list.
  if (operation == Q_RESTORE)
    c.Keep(Kind::Context, id);
}

}  // namespace

// Gives the other actions something sound to work on: a context, calibrated unless a call was
// spoiled or its views were left pending, and an image associated with it.
void NewCalibratedContext(Caller& c) {
  const int64_t mode = c.OneOf({Q_LINEAR_INTERPOLATION, Q_PLANAR_PERSPECTIVE, Q_UNIFORM_TRANSFORMATION,
                                Q_PINHOLE_CAMERA, Q_PINHOLE_CAMERA, Q_3D_ROBOTICS});
  const QVL_ID context = c.Keep(Kind::Context, QVL_CALL(c, QcalAlloc, Q_DEFAULT, mode, Q_DEFAULT, nullptr));
  if (Is3d(mode)) {
    // The centre of the 160 by 120 image created below: (160 - 1) / 2 = 79.5 and (120 - 1) / 2 =
    // 59.5. It is set before calibrating so that the calibration starts from it.
    QVL_CALL(c, QcalControlDouble, context, Q_CAMERA_PRINCIPAL_X, c.Real(79.5));
    QVL_CALL(c, QcalControlDouble, context, Q_CAMERA_PRINCIPAL_Y, c.Real(59.5));
  }
  // Robotics needs several views with known tool poses; one list of points is enough for the other
  // modes.
  if (mode == Q_3D_ROBOTICS)
    AccumulateViews(c, context);
  else
    List(c, context, RandomScene(c).GridPoints(), false, Q_DEFAULT);
  QVL_CALL(c, QcalAssociate, context, NewBuffer(c, Q_IMAGE, 160, 120, 1, 8), Q_DEFAULT);
}

// The relative and absolute systems are entered twice, so they come up more often than the other
// three.
int64_t CoordinateSystem(Caller& c) {
  return c.Code({Q_RELATIVE_COORDINATE_SYSTEM, Q_RELATIVE_COORDINATE_SYSTEM, Q_TOOL_COORDINATE_SYSTEM,
                 Q_CAMERA_FRAME_SYSTEM, Q_ROBOT_BASE_COORDINATE_SYSTEM, Q_ABSOLUTE_COORDINATE_SYSTEM,
                 Q_ABSOLUTE_COORDINATE_SYSTEM});
}

// The span refers to the static array, which therefore has to outlive this call.
std::span<const Action> CalibrationActions() {
  static constexpr Action kActions[] = {{NewCalibratedContext, 4},
                                        {Allocate, 2},
                                        {CalibrateFromList, 8},
                                        {CalibrateFromGrid, 3},
                                        {CompleteAny, 1},
                                        {Associate, 5},
                                        {Uniform, 4},
                                        {Control, 16},
                                        {InquireAny, 10},
                                        {RelativeOrigin, 4},
                                        {SetCoordinateSystem, 8},
                                        {GetCoordinateSystem, 3},
                                        {Fixture, 4},
                                        {SaveAndRestore, 2},
                                        {Stream, 3}};
  return kActions;
}

}  // namespace qvl::test
