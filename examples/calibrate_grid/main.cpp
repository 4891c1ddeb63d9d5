// Calibrates a camera from one picture of a grid, and shows what that is good for. It writes corrected.png,
// overlay.png and camera.qca into the working directory.

#include <qvl/qvlcal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "pictures.h"

namespace {

// Frees its object at the end of the scope.
struct Owned {
  const QVL_ID id;
  ~Owned() {
    if (id != Q_NULL)
      QvlFree(id);
  }
  // Lets an Owned go straight into library calls and comparisons with Q_NULL. It only lends the
  // id, so nothing that receives it may free it.
  operator QVL_ID() const { return id; }
};

struct Grid {
  // Both count points, not squares: a chessboard with 10 by 14 squares has 9 by 13 inner corners.
  int64_t rows;
  int64_t columns;
  double spacing;
  int64_t type;
};

// The modes that can be calibrated from one picture of a grid.
struct Mode {
  std::string_view name;
  int64_t mode;
};
constexpr Mode kModes[] = {{"Q_PINHOLE_CAMERA", Q_PINHOLE_CAMERA},
                           {"Q_PLANAR_PERSPECTIVE", Q_PLANAR_PERSPECTIVE},
                           {"Q_LINEAR_INTERPOLATION", Q_LINEAR_INTERPOLATION}};

// The name must match exactly, case included. An unknown name gives no value, which main answers
// with the usage text.
std::optional<int64_t> FindMode(std::string_view name) {
  for (const Mode& mode : kModes) {
    if (mode.name == name)
      return mode.mode;
  }
  return std::nullopt;
}

double Inquire(QVL_ID camera, int64_t type) {
  // The result stays 0 if the inquiry writes nothing.
  double value = 0;
  QcalInquire(camera, type, &value);
  return value;
}

const char* Explain(int64_t status) {
  switch (status) {
    case Q_STATUS_GRID_NOT_FOUND:
      return "The grid was not found. All of it must be in view. Count a chessboard's inner corners, not its\n"
             "squares, and check whether you asked for a chessboard or for dots.";
    case Q_STATUS_TOO_LITTLE_TILT:
      return "The camera faces the grid too squarely to tell focal length from distance. Tilt the grid by 20 to\n"
             "45 degrees, or name a 2D mode as the last argument, such as Q_LINEAR_INTERPOLATION.";
    case Q_STATUS_DEGENERATE_POINTS: return "The grid's points lie on one line.";
    case Q_STATUS_NUMERICAL_FAILURE:
      return "No camera explains these points. The grid may be bent, or the picture mirrored or cropped.";
    default: return "The call was refused, for the reason given above.";
  }
}

void PrintErrors(QVL_ID camera) {
  std::printf("Pixel error     mean %.3f, largest %.3f\n", Inquire(camera, Q_OVERALL_MEAN_PIXEL_ERROR),
              Inquire(camera, Q_OVERALL_MAX_PIXEL_ERROR));
  std::printf("World error     mean %.3f, largest %.3f\n", Inquire(camera, Q_OVERALL_MEAN_WORLD_ERROR),
              Inquire(camera, Q_OVERALL_MAX_WORLD_ERROR));
}

void PrintCamera(QVL_ID camera) {
  double x = 0, y = 0, z = 0;
  // The origin of the camera's frame, expressed in the world's system, is the camera's position
  // there.
  QcalGetCoordinateSystem(camera, Q_CAMERA_FRAME_SYSTEM, Q_ABSOLUTE_COORDINATE_SYSTEM, Q_POSE_TRANSLATION,
                          Q_NULL, &x, &y, &z, nullptr);
  std::printf("Focal length    %.1f pixels\n", Inquire(camera, Q_CAMERA_FOCAL_SCALE));
  std::printf("Distortion      %.4f\n", Inquire(camera, Q_CAMERA_DISTORTION));
  std::printf("Camera at       (%.1f, %.1f, %.1f) from the grid's first point\n", x, y, z);
  PrintErrors(camera);
}

// The distance in the world between the first and the last point that were found in the picture.
double MeasureDiagonal(QVL_ID camera) {
  // Must run on a calibrated camera with at least one recorded point, because front() and back()
  // are undefined on an empty vector.
  const int64_t count = QcalInquire(camera, Q_RECORD_POINT_COUNT, nullptr);
  std::vector<double> x(count), y(count);
  QcalInquire(camera, Q_RECORD_PIXEL_X, x.data());
  QcalInquire(camera, Q_RECORD_PIXEL_Y, y.data());
  // The lists are converted in place: the pixel positions are overwritten by world positions, in
  // the unit of the grid's spacing.
  QcalTransformCoordinateList(camera, Q_FROM_PIXELS, count, x.data(), y.data(), x.data(), y.data());
  return std::hypot(x.back() - x.front(), y.back() - y.front());
}

bool WriteCorrected(QVL_ID image) {
  QbufShape shape;
  QbufDescribe(image, &shape);
  // The target takes its size, bands and type from the source, so WritePng can handle both alike.
  const Owned corrected{QbufCreate(Q_IMAGE, shape.width, shape.height, shape.bands, shape.type)};
  QcalTransformImage(image, corrected, Q_DEFAULT, Q_INTERPOLATE_BILINEAR, Q_CORRECT_ALL, Q_DEFAULT);
  // The scale is read from the corrected image rather than from a camera, so this has to follow
  // the transformation.
  std::printf("Corrected image %.4f world units per pixel\n", Inquire(corrected, Q_UNITS_PER_PIXEL_X));
  return WritePng("corrected.png", corrected);
}

bool WriteOverlay(QVL_ID camera, QVL_ID image) {
  const Owned green{QvlGraphicsCreate(0, 200, 80)}, red{QvlGraphicsCreate(255, 40, 40)};
  QvlGraphicsControl(green, Q_FONT, Q_FONT_MEDIUM);
  // The axes need no camera argument, while the measured points below are taken from the camera.
  // Both are drawn into the image itself, so the caller's picture is changed.
  QcalDraw(green, Q_NULL, image, Q_DRAW_ABSOLUTE_COORDINATE_SYSTEM, Q_DEFAULT, Q_DEFAULT);
  QcalDraw(red, camera, image, Q_DRAW_MEASURED_POINTS, Q_DEFAULT, Q_DEFAULT);
  return WritePng("overlay.png", image);
}

bool SaveAndRestore(QVL_ID camera) {
  QcalSaveA("camera.qca", camera, Q_DEFAULT);
  // Measuring with the restored camera repeats the diagonal that Run has printed, so the two
  // numbers can be compared.
  const Owned restored{QcalRestoreA("camera.qca", Q_DEFAULT, Q_DEFAULT, nullptr)};
  if (restored != Q_NULL)
    std::printf("Wrote camera.qca; restored from it, the diagonal measures %.3f\n",
                MeasureDiagonal(restored));
  return restored != Q_NULL;
}

bool Run(const char* path, const Grid& grid, int64_t mode) {
  const Owned image{ReadPicture(path)};
  if (image == Q_NULL)
    return false;

  const Owned camera{QcalAlloc(Q_DEFAULT, mode, Q_DEFAULT, nullptr)};
  QcalGrid(camera, image, 0, 0, 0, grid.rows, grid.columns, grid.spacing, grid.spacing, Q_FULL_CALIBRATION,
           grid.type);
  // Everything below relies on a finished calibration, so any other status ends the run before a
  // file is written.
  if (const int64_t status = QcalInquire(camera, Q_RUN_STATUS, nullptr); status != Q_STATUS_CALIBRATED) {
    std::fprintf(stderr, "%s\n", Explain(status));
    return false;
  }

  // Focal length, distortion and camera position are printed for the pinhole mode alone; the 2D
  // modes report just their errors.
  if (mode == Q_PINHOLE_CAMERA)
    PrintCamera(camera);
  else
    PrintErrors(camera);
  // A row of n points spans n - 1 gaps. For 9 by 13 points 20 apart, the printed diagonal is 20 *
  // hypot(8, 12) = 288.444.
  std::printf("Grid diagonal   measured %.3f, printed %.3f\n", MeasureDiagonal(camera),
              grid.spacing * std::hypot(grid.rows - 1, grid.columns - 1));
  // The order matters: WriteOverlay draws into the image, so the corrected picture must be made
  // first or it would show the drawing. The first failure skips the remaining steps. The error
  // check comes last to cover calls whose results are not tested, such as QcalDraw.
  return WriteCorrected(image) && WriteOverlay(camera, image) && SaveAndRestore(camera) &&
         QvlTakeError(nullptr, 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // argv[5] and argv[6] are read only when the argument count shows that they exist.
  const std::string_view kind = argc == 6 || argc == 7 ? argv[5] : "";
  const std::optional<int64_t> mode = argc == 7 ? FindMode(argv[6]) : Q_PINHOLE_CAMERA;
  if ((kind != "chessboard" && kind != "dots") || !mode) {
    std::fputs(
        "usage: calibrate_grid IMAGE ROWS COLUMNS SPACING chessboard|dots [MODE]\n"
        "Rows and columns count dots, or a chessboard's inner corners. The spacing sets the world's unit.\n"
        "MODE is Q_PINHOLE_CAMERA (the default), Q_PLANAR_PERSPECTIVE or Q_LINEAR_INTERPOLATION.\n",
        stderr);
    // The exit code tells a wrong command line, 2, from a run that failed, 1.
    return 2;
  }
  // The kind was checked above, so whatever is not dots is a chessboard here.
  const Grid grid{std::strtoll(argv[2], nullptr, 10), std::strtoll(argv[3], nullptr, 10),
                  std::strtod(argv[4], nullptr), kind == "dots" ? Q_DOT_GRID : Q_CHESSBOARD_GRID};
  return Run(argv[1], grid, *mode) ? 0 : 1;
}
