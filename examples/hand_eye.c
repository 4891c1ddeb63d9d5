/* Finds where a camera sits on a robot's tool, from four views of a target that stands still. With pictures
 * of a grid, call QcalGrid where this calls QcalList. */
#include <qvl/qvlcal.h>
#include <stdio.h>

enum { kPoints = 9, kViews = 4 };

static const double targetX[kPoints] = {0, 100, 200, 0, 100, 200, 0, 100, 200}; /* mm */
static const double targetY[kPoints] = {0, 0, 0, 100, 100, 100, 200, 200, 200};

typedef struct View {
  double position[3]; /* of the tool in the robot's base, in mm, as the controller reports it */
  double angles[3];   /* about Z, Y and X, in degrees */
  double pixelX[kPoints], pixelY[kPoints];
} View;

/* Simulated, with the camera at (40, 0, 80) mm on the tool. */
static const View views[kViews] = {
    {{709, 0, 543},
     {0, 25, 180},
     {389.68, 640.19, 936.91, 389.68, 640.19, 936.91, 389.68, 640.19, 936.91},
     {235.61, 212.27, 184.63, 512.00, 512.00, 512.00, 788.39, 811.73, 839.37}},
    {{283, 209, 497},
     {30, -5, 150},
     {511.71, 801.65, 1054.40, 362.99, 639.38, 882.96, 237.42, 500.90, 735.26},
     {102.04, 258.94, 395.72, 383.86, 510.57, 622.24, 621.81, 725.32, 817.39}},
    {{206, 26, 501},
     {-25, -25, 190},
     {240.43, 523.84, 760.24, 368.31, 639.15, 865.22, 495.16, 753.61, 969.49},
     {322.23, 234.12, 160.63, 627.44, 512.15, 415.93, 930.16, 788.13, 669.50}},
    {{761, -38, 518},
     {60, 15, 205},
     {736.05, 890.00, 1076.83, 507.32, 639.41, 799.77, 277.91, 388.00, 521.69},
     {162.99, 348.05, 572.64, 312.37, 512.17, 754.73, 462.20, 676.83, 937.48}},
};

static void MoveTool(QVL_ID robot, int64_t transformType, const double value[3]) {
  QcalSetCoordinateSystem(robot, Q_TOOL_COORDINATE_SYSTEM, Q_ROBOT_BASE_COORDINATE_SYSTEM, transformType,
                          Q_NULL, value[0], value[1], value[2], Q_DEFAULT);
}

int main(void) {
  QVL_ID robot = QcalAlloc(Q_DEFAULT, Q_3D_ROBOTICS, Q_DEFAULT, NULL);
  QcalControlDouble(robot, Q_CAMERA_PRINCIPAL_X, 640);
  QcalControlDouble(robot, Q_CAMERA_PRINCIPAL_Y, 512);

  for (const View* view = views; view < views + kViews; ++view) {
    MoveTool(robot, Q_POSE_EULER_ZYX + Q_REPLACE_POSE, view->angles);
    MoveTool(robot, Q_POSE_TRANSLATION + Q_MOVE_POSE, view->position);
    QcalList(robot, view->pixelX, view->pixelY, targetX, targetY, NULL, kPoints, Q_ACCUMULATE, Q_DEFAULT);
  }
  QcalList(robot, NULL, NULL, NULL, NULL, NULL, 0, Q_FULL_CALIBRATION, Q_DEFAULT);

  int calibrated = QcalInquire(robot, Q_RUN_STATUS, NULL) == Q_STATUS_CALIBRATED;
  if (calibrated) {
    double x = 0, y = 0, z = 0;
    QcalGetCoordinateSystem(robot, Q_CAMERA_FRAME_SYSTEM, Q_TOOL_COORDINATE_SYSTEM, Q_POSE_TRANSLATION,
                            Q_NULL, &x, &y, &z, NULL);
    printf("The camera sits at (%.1f, %.1f, %.1f) mm on the tool.\n", x, y, z);
  }
  QcalFree(robot);
  return calibrated && QvlTakeError(NULL, 0) == 0 ? 0 : 1;
}
