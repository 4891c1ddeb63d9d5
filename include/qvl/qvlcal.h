/* The camera-calibration module of the Quorvel Vision Library.
 *
 * A calibration context relates pixels to the world in one of five modes. Associating it with an image gives
 * the image a descriptor of its own, which names the context and holds a copy of its coordinate systems. Most
 * functions take a context or such an image.
 *
 * Pixel centres lie at integer coordinates; x points right and y points down. World units are those of the
 * calibration points. Angles are in degrees, and returned ones lie in [0, 360).
 *
 * A refused call changes nothing, returns 0 where it returns a value, and leaves its reason with
 * QvlTakeError. Keep the calls on one context apart in time; only conversions and corrections may overlap.
 *
 * The sections follow the order of use:
 *
 *   Contexts                       QcalAlloc, QcalFree, QcalAssociate
 *   Calibrating                    QcalList, QcalGrid, QcalUniform
 *   Converting points and results  QcalTransformCoordinate and QcalTransformResult, with their variants
 *   Correcting images              QcalTransformImage, QcalWarp
 *   Coordinate systems             QcalRelativeOrigin, QcalSetCoordinateSystem, QcalGetCoordinateSystem
 *   Fixturing                      QcalFixtureDouble
 *   Drawing                        QcalDraw
 *   Saving and restoring           QcalSave, QcalRestore, QcalStream
 *   Control and inquiry            QcalControl, QcalInquire; docs/reference.md describes every type
 *   Call records                   for the core only
 */
#ifndef QVL_QVLCAL_H
#define QVL_QVLCAL_H

#include <qvl/qvl.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ==== Contexts ========================================================================================= */

/* Modes of a context. */
#define Q_LINEAR_INTERPOLATION 1      /* piecewise linear between the calibration points */
#define Q_PLANAR_PERSPECTIVE 2        /* one homography */
#define Q_PINHOLE_CAMERA 8            /* 3D: intrinsics, radial distortion and pose */
#define Q_3D_ROBOTICS 16              /* 3D: a pinhole camera carried by a robot's tool */
#define Q_UNIFORM_TRANSFORMATION 1368 /* a rotation, a scale per axis and an offset */

/* Other things that QcalAlloc makes. */
#define Q_FIXTURING_OBJECT 1369 /* a fixturing offset: a position and an angle */
#define Q_BARE_IDENTIFIER 1868  /* an ID with no object behind it */

/* The predefined calibration that images name when they carry a uniform calibration of their own. */
#define Q_DEFAULT_UNIFORM_CALIBRATION 0x800008

/* Control flag of QcalAssociate. */
#define Q_RESTORE_CALIBRATION 1397

/* Allocates an uncalibrated context (mode Q_DEFAULT is Q_LINEAR_INTERPOLATION), or one of the two other
 * objects. The system is Q_HOST_SYSTEM or Q_DEFAULT, and the flag Q_DEFAULT. Returns the ID, and also stores
 * it when the pointer is not null. */
QVL_API QVL_ID QcalAlloc(QVL_ID system, int64_t mode, int64_t initFlag, QVL_ID* idPtr);

/* Frees what QcalAlloc or a restore made, and refuses any other ID. The images of a freed context lose their
 * calibration, unless it has a constant pixel size. */
QVL_API void QcalFree(QVL_ID id);

/* Gives the target image the calibration of a context or of another image; Q_NULL removes its calibration.
 * The target takes a copy of the coordinate systems, so later moves of the source's don't reach it.
 *
 * With the flag Q_RESTORE_CALIBRATION instead of Q_DEFAULT, an image imported with Q_WITH_CALIBRATION keeps
 * its own coordinate systems and is linked to the context; that fails if the mode cannot use them. */
QVL_API void QcalAssociate(QVL_ID calibration, QVL_ID target, int64_t controlFlag);

/* ==== Calibrating ====================================================================================== */

/* Operations. Q_LINEAR_INTERPOLATION and Q_PLANAR_PERSPECTIVE also serve: they switch a 2D context to that
 * mode and calibrate it fully. */
#define Q_DISPLACE_CAMERA_COORD 256
#define Q_FULL_CALIBRATION 257
#define Q_DISPLACE_RELATIVE_COORD 258
#define Q_ACCUMULATE 512

/* Grid types, and what may be added to them. */
#define Q_DOT_GRID 1
#define Q_CHESSBOARD_GRID 2
#define Q_Y_AXIS_COUNTER_CLOCKWISE 0x10
#define Q_Y_AXIS_CLOCKWISE 0x20
#define Q_PLAIN_DOT_SEARCH 0x2000

/* A grid spacing that is to be read from the grid's fiducial. */
#define Q_FROM_FIDUCIAL (-2.0)

/* How a calibration ended: the values of the inquiry Q_RUN_STATUS. */
#define Q_STATUS_CALIBRATED 768
#define Q_STATUS_NOT_CALIBRATED 3    /* nothing has been tried, or there were too few points */
#define Q_STATUS_GRID_NOT_FOUND 4    /* the image shows no grid that fits the description */
#define Q_STATUS_TOO_LITTLE_TILT 5   /* a flat target tilts under 10 degrees, or shows no perspective */
#define Q_STATUS_IN_PROGRESS 6       /* views are being accumulated */
#define Q_STATUS_DEGENERATE_POINTS 7 /* the points are collinear or coincide */
#define Q_STATUS_NUMERICAL_FAILURE 8 /* the model cannot fit the points */
#define Q_STATUS_INVALID_THRESHOLD 9 /* Q_POSE_THRESHOLD does not suit its type */
#define Q_STATUS_TOO_FEW_INLIERS 10  /* fewer than four points remained after outliers were rejected */

/* Calibrates from pairs of points: pixel (pixelX[i], pixelY[i]) shows the world point (worldX[i], worldY[i],
 * worldZ[i]), given in the system that Q_WORLD_POINT_SYSTEM names. worldZ is null for points on the plane
 * z = 0, the only kind that the 2D modes and a full robotics calibration take. Points in space must form a
 * right-handed world. The 3D modes need Q_CAMERA_PRINCIPAL_X and _Y set beforehand. The flag must be
 * Q_DEFAULT.
 *
 * Q_FULL_CALIBRATION (Q_DEFAULT) needs 3 points, 4 for a perspective, and for a camera 5 on a plane that is
 * tilted by 10 degrees or more, or 7 in space. A 2D mode's relative system goes back to the absolute one.
 *
 * A displacement keeps a calibrated camera's intrinsics and measures the pose between it and the points, from
 * 4 of them with Q_ROBUST_SEARCH. Q_DISPLACE_CAMERA_COORD moves the camera, and the linked tool;
 * Q_DISPLACE_RELATIVE_COORD moves the relative system to the points. One that fails changes only the status.
 *
 * Q_3D_ROBOTICS takes three or more views of the same points, with turns about at least two axes. Before
 * each, set the tool's pose in the robot-base system and pass Q_ACCUMULATE. Complete with Q_FULL_CALIBRATION,
 * with a last view or with null arrays and a count of 0. Should that last view be refused, the others are
 * used.
 *
 * Always inquire Q_RUN_STATUS afterwards: a fit can fail without an error, with Q_STATUS_TOO_LITTLE_TILT,
 * Q_STATUS_DEGENERATE_POINTS, Q_STATUS_NUMERICAL_FAILURE or Q_STATUS_TOO_FEW_INLIERS. A full calibration that
 * fails leaves the context uncalibrated. The Q_OVERALL_ errors say how well a successful one fits. */
QVL_API void QcalList(QVL_ID context, const double* pixelX, const double* pixelY, const double* worldX,
                      const double* worldY, const double* worldZ, int64_t count, int64_t operation,
                      int64_t controlFlag);

/* Finds a grid in an unsigned image of up to 16 bits, calibrates from its points as QcalList does, and on
 * success associates the calibration with the image. Inquire Q_RUN_STATUS afterwards here too. A camera's
 * principal point is the image's centre unless it was set.
 *
 * Rows and columns count dots, or a chessboard's inner corners; they are Q_UNKNOWN when Q_GRID_PARTIAL is
 * enabled. The grid's origin lies at the offsets, X grows by columnSpacing from column to column and Y by
 * rowSpacing from row to row, all in world units; with Q_Y_AXIS_COUNTER_CLOCKWISE, Y falls instead. In a 2D
 * mode offsetZ must be 0 or Q_DEFAULT. The grid type Q_DEFAULT is Q_DOT_GRID.
 *
 * To complete an accumulation without a further view, pass Q_NULL for the image and 0 for the seven values
 * that follow it. */
QVL_API void QcalGrid(QVL_ID context, QVL_ID image, double offsetX, double offsetY, double offsetZ,
                      int64_t rows, int64_t columns, double rowSpacing, double columnSpacing,
                      int64_t operation, int64_t gridType);

/* Calibrates a Q_UNIFORM_TRANSFORMATION context, or an image directly. With c and s the angle's cosine and
 * sine, pixel (x, y) lies at
 *
 *   world x = offsetX + c pixelSizeX x + s pixelSizeY y
 *   world y = offsetY - s pixelSizeX x + c pixelSizeY y.
 *
 * The pixel sizes are in world units and must be positive. The relative coordinate system goes back to the
 * absolute one. The flag must be Q_DEFAULT. */
QVL_API void QcalUniform(QVL_ID contextOrImage, double offsetX, double offsetY, double pixelSizeX,
                         double pixelSizeY, double angle, int64_t controlFlag);

/* ==== Converting points and results ==================================================================== */

/* Directions. */
#define Q_FROM_PIXELS 1
#define Q_TO_PIXELS 2

/* Options. A point that cannot be converted gets DBL_MAX in every output. */
#define Q_REJECT_BEHIND 0x40000    /* points behind the camera or beyond the horizon */
#define Q_REJECT_OUTSIDE 0x1000000 /* points outside the calibration points of Q_LINEAR_INTERPOLATION */

/* Layouts of a point list. */
#define Q_POINT_PAIRS 0x20000             /* a side whose Y array is null has x, y pairs in its X array */
#define Q_POINT_ANGLE_TRIPLES 0x80000     /* the X arrays hold x, y, angle; the Y arrays are not used */
#define Q_POINT_PAIRS_AND_ANGLES 0x100000 /* the X arrays hold pairs, the Y arrays angles or null */

/* Converts a point between pixels and the plane Z = 0 of the relative coordinate system. The transform type
 * is a direction plus options. An image is converted in its own pixels and coordinate systems. An
 * uncalibrated context returns the point unchanged; an image without a calibration is a Q_ERROR_PARAMETER. */
QVL_API void QcalTransformCoordinate(QVL_ID contextOrImage, int64_t transformType, double x, double y,
                                     double* resultX, double* resultY);

/* The same for a list, which may be converted in place. The type may also name one layout. An angle a stands
 * for the direction (cos a, -sin a) at its point. */
QVL_API void QcalTransformCoordinateList(QVL_ID contextOrImage, int64_t transformType, int64_t count,
                                         const double* sourceX, const double* sourceY, double* destinationX,
                                         double* destinationY);

/* Result types, with Q_ANGLE, and the option of result conversions. */
#define Q_MEASURED_AREA 2
#define Q_MEASURED_ALONG_X 3
#define Q_MEASURED_ALONG_Y 4
#define Q_MEASURED_LENGTH 8192
#define Q_Y_SCALE_ONLY 0x100 /* the value is measured in square pixels, as high as the image's own */

/* Converts a measured area, length or angle with the calibration's mean pixel size; an angle is taken to lie
 * in the middle of the calibration points. The transform type is a direction plus Q_Y_SCALE_ONLY or
 * Q_REJECT_BEHIND. The result is DBL_MAX when the value cannot be converted. */
QVL_API void QcalTransformResult(QVL_ID contextOrImage, int64_t transformType, int64_t resultType,
                                 double value, double* result);

/* The same with the pixel size in a box, given by its first and last columns and rows. */
QVL_API void QcalTransformResultInRegion(QVL_ID contextOrImage, int64_t transformType, int64_t resultType,
                                         int64_t minimumX, int64_t minimumY, int64_t maximumX,
                                         int64_t maximumY, double value, double* result);

/* Converts a Q_ANGLE at a position: in pixels for Q_FROM_PIXELS, in world units for Q_TO_PIXELS. */
QVL_API void QcalTransformResultAtPosition(QVL_ID contextOrImage, int64_t transformType, int64_t resultType,
                                           double x, double y, double value, double* result);

/* Mode flags of 3D conversions: Q_DEFAULT, or at most one of the first three plus any options. */
#define Q_ONTO_PLANE 1               /* from pixels to the relative plane Z = 0, as without a flag */
#define Q_UNIT_DIRECTION_VECTOR 2    /* the world side holds the directions of the pixels' rays */
#define Q_DEPTH_MAP 0x800000         /* the pixel side is a depth map, and its Z a grey level */
#define Q_SKIP_NORMALIZATION 0x10000 /* directions come with any length, and are taken to have length 1 */

/* Converts points between two coordinate systems of a calibrated context or image, also in place. One of them
 * may be Q_PIXEL_COORDINATE_SYSTEM, whose Z array must be null unless it is a depth map. A world side's null
 * Z array means 0, and is refused where the result could leave that plane. Only a 3D calibration has
 * directions and can project points off the relative plane. A depth map without a Z array is read from the
 * image, at the nearest pixel; its largest grey level means no depth. A point that cannot be converted gets
 * DBL_MAX.
 *
 * The systems must be defined for the object. An image calibrated directly by QcalUniform has none until its
 * relative system is placed, for which QcalRelativeOrigin with zeros will do. An image that was associated
 * before its 3D context was calibrated lacks the camera: associate it again. */
QVL_API void QcalTransformCoordinate3dList(QVL_ID contextOrImage, int64_t sourceSystem,
                                           int64_t destinationSystem, int64_t count, const double* sourceX,
                                           const double* sourceY, const double* sourceZ, double* destinationX,
                                           double* destinationY, double* destinationZ, int64_t modeFlag);

/* ==== Correcting images ================================================================================ */

/* Interpolation types: Q_DEFAULT, which is bilinear, or one of these plus at most one border flag. */
#define Q_INTERPOLATE_BILINEAR 8
#define Q_INTERPOLATE_BICUBIC 16
#define Q_INTERPOLATE_NEAREST 64

/* What a pixel becomes that shows nothing of the source. Without a flag it is 0. */
#define Q_BORDER_REPLICATE 128 /* the nearest source pixel; 0 where there is none, as beyond the horizon */
#define Q_BORDER_KEEP 0x8000   /* it stays as it was */
#define Q_BORDER_CLEAR 0x40000 /* 0 */
#define Q_BORDER_ANY 0x80000   /* whatever is fastest */

/* Operation types. The second needs a 3D mode; it keeps the perspective, and the result is uncalibrated. */
#define Q_CORRECT_ALL 1 /* the same as Q_DEFAULT */
#define Q_CORRECT_LENS_DISTORTION_ONLY 2

/* What the destination receives. Q_FIT_INSIDE, Q_FIT_WHOLE or Q_USE_DESTINATION_CALIBRATION may be added, and
 * then takes the place of the context's Q_CORRECTION_MODE. */
#define Q_OUTPUT_IMAGE 1 /* the same as Q_DEFAULT */
#define Q_OUTPUT_X_MAP 2
#define Q_OUTPUT_Y_MAP 4
#define Q_USE_DESTINATION_CALIBRATION 64

/* Resamples the relative plane Z = 0 into an image of constant pixel size, and gives that image the
 * calibration that describes it. Source and destination may differ in size and type, and may overlap. The
 * context is Q_DEFAULT or Q_NULL for the source's own calibration, which a source that is already corrected
 * always uses. An uncalibrated context copies the source.
 *
 * A map goes into a Q_LUT of the size that the corrected image would have. It holds each pixel's source
 * coordinate, truncated: times 1024 in signed 32 bits or, with Q_MAPS_16_BIT, times 32 in signed 16 bits,
 * which reach no further than coordinate 1023. The type's largest value means no position.
 *
 * The context keeps the maps of its latest correction, so that repeating it only resamples. Corrections and
 * point conversions on one context may overlap in time. When the source shows nothing that gives the mode a
 * geometry, or the geometry is not finite, the error is Q_ERROR_CALIBRATION, and the destination stays as it
 * was; so it does when the maps do not fit in memory, a Q_ERROR_NOT_ENOUGH_MEMORY. */
QVL_API void QcalTransformImage(QVL_ID source, QVL_ID destination, QVL_ID context, int64_t interpolationType,
                                int64_t operationType, int64_t controlFlag);

/* Kinds of warp, with Q_IDENTITY. A warp gives the source pixel that a destination pixel shows. */
#define Q_WARP_POLYNOMIAL 0x200000 /* a 3 x 2 or 3 x 3 Q_ARRAY of 32-bit floats, times (x, y, 1) */
#define Q_WARP_LUT 0x400000        /* two Q_LUTs of signed 16 or 32 bits, which hold x and y */
#define Q_FRACTION_BITS 0x4000     /* Q_WARP_LUT + Q_FRACTION_BITS + n: n fraction bits, n <= 31 */

/* Control flags of a 3 x 3 warp: where it is sampled, by the sign of its denominator. Q_DEFAULT is both. */
#define Q_POSITIVE_DENOMINATOR 1
#define Q_NEGATIVE_DENOMINATOR 2

/* Calibrates a 2D context, or gives an image a uniform calibration, for what a warp makes of a calibrated
 * source. It fits rows x columns samples (Q_DEFAULT is 15; at most 2^24 in all) of a region in destination
 * pixels; with tables, Q_NULL for offsets and sizes means all of them. No pixels are moved. When the samples
 * cannot be fitted the error is Q_ERROR_CALIBRATION, and an image keeps the calibration that it had. */
QVL_API void QcalWarp(QVL_ID source, QVL_ID destination, QVL_ID warpParameter1, QVL_ID warpParameter2,
                      double offsetX, double offsetY, double sizeX, double sizeY, int64_t rows,
                      int64_t columns, int64_t transformationType, int64_t controlFlag);

/* ==== Coordinate systems =============================================================================== */

/* The systems. The first four have a pose that can be moved. */
#define Q_RELATIVE_COORDINATE_SYSTEM 0 /* the frame of 2D world coordinates */
#define Q_TOOL_COORDINATE_SYSTEM 1
#define Q_CAMERA_FRAME_SYSTEM 2 /* at the centre of projection, z along the optical axis */
#define Q_ROBOT_BASE_COORDINATE_SYSTEM 3
#define Q_ABSOLUTE_COORDINATE_SYSTEM 0x1000000 /* fixed; all poses are kept in it */
#define Q_PIXEL_COORDINATE_SYSTEM 0x2000000
#define Q_LASER_LINE_COORDINATE_SYSTEM 0x3000000 /* of a 3D-reconstruction context */

/* Forms of a pose, and the parameters they use. A form without a translation sets none. */
#define Q_POSE_MATRIX_4X4 0  /* a 4 x 4 Q_ARRAY of floats or doubles, [R t; 0 0 0 1] */
#define Q_POSE_TRANSLATION 1 /* x, y, z */
#define Q_POSE_AXIS_ANGLE 2  /* the axis x, y, z and the angle */
#define Q_POSE_QUATERNION 3  /* w, x, y, z */
#define Q_POSE_EULER_YXZ 4   /* three angles in the order of the name: R = Ry Rx Rz */
#define Q_POSE_MATRIX_3X3 5  /* a 3 x 3 Q_ARRAY of floats or doubles */
#define Q_IDENTITY 6         /* nothing; to set only */
#define Q_POSE_ABOUT_X 7     /* an angle; to set only */
#define Q_POSE_ABOUT_Y 8
#define Q_POSE_ABOUT_Z 9
#define Q_POSE_EULER_XYZ 10
#define Q_POSE_EULER_XZY 11
#define Q_POSE_EULER_YZX 12
#define Q_POSE_EULER_ZXY 13
#define Q_POSE_EULER_ZYX 14
#define Q_POSE_KEEPS_PLANE 15 /* 1 when the pose maps the plane z = 0 onto itself, else 0; to get only */

/* How a given pose is applied. */
#define Q_REPLACE_POSE 0x100                  /* it becomes the target's pose in the reference system */
#define Q_MOVE_POSE 0x200                     /* it moves the target, along the reference system's axes */
#define Q_DO_NOT_MODIFY_CORRECTED_INFO 0x1000 /* an image's planar transform does not follow the move */

/* Places the relative coordinate system of a calibrated context or image. With Q_REPLACE_POSE (Q_DEFAULT) the
 * offsets and the angle are given in the absolute system, with Q_MOVE_POSE in the current relative one;
 * Q_DO_NOT_MODIFY_CORRECTED_INFO may be added to either. The angle turns the x axis away from the y axis:
 * counter-clockwise in the image unless the axes are flipped. In a 2D mode z must be 0 or Q_DEFAULT. */
QVL_API void QcalRelativeOrigin(QVL_ID contextOrImage, double x, double y, double z, double angle,
                                int64_t controlFlag);

/* Moves a coordinate system of a 3D context, or the relative one of an image calibrated by such a context.
 * The transform type is a form plus Q_REPLACE_POSE (the default) or Q_MOVE_POSE; Q_DEFAULT is Q_IDENTITY. The
 * reference Q_DEFAULT is the absolute system. Parameters that the form does not use must be Q_DEFAULT, and an
 * unused matrix Q_NULL.
 *
 * While Q_TOOL_LINK is enabled, the tool and the camera move together. The relative system of an image with a
 * constant pixel size must stay in its plane. Using a system that is not defined yet is an error. */
QVL_API void QcalSetCoordinateSystem(QVL_ID contextOrImage, int64_t target, int64_t reference,
                                     int64_t transformType, QVL_ID matrix, double param1, double param2,
                                     double param3, double param4);

/* Gets, in the given form, the pose that maps the target system's coordinates to the reference system's.
 * Pointers that the form does not use must be null, and an unused matrix Q_NULL. */
QVL_API void QcalGetCoordinateSystem(QVL_ID contextOrImage, int64_t target, int64_t reference,
                                     int64_t inquireType, QVL_ID matrix, double* param1, double* param2,
                                     double* param3, double* param4);

/* ==== Fixturing ======================================================================================== */

/* Operations, and the part of the location that counts, which may be added. */
#define Q_MOVE_RELATIVE 0x10000
#define Q_LEARN_OFFSET 0x20000
#define Q_FIXTURE_SHIFT 1
#define Q_FIXTURE_SHIFT_AND_TURN 2 /* the default */

/* Location types, with what the source is and what the parameters hold. The others must be Q_DEFAULT. */
#define Q_LOCATION_FINDER_OCCURRENCE 16   /* a model finder's result; the occurrence's index */
#define Q_LOCATION_PATTERN_OCCURRENCE 32  /* a pattern-matching result; the occurrence's index */
#define Q_LOCATION_FINDER_MODEL 48        /* a model finder's context; the model's index */
#define Q_MODEL_PAT 64                    /* a pattern model or context; see QcalFixtureDouble */
#define Q_LOCATION_POINT_AND_ANGLE 80     /* any; x, y, and degrees from +X towards -Y */
#define Q_LOCATION_TWO_POINTS 96          /* any; x and y of the origin, and of a point on the +X axis */
#define Q_SAME_AS_SOURCE 112              /* any; none: the location is the source's own system */
#define Q_LOCATION_METROLOGY_FRAME 128    /* a metrology result; the frame's index, or Q_GLOBAL_FRAME */
#define Q_LASER_3DMAP 144                 /* a 3D-reconstruction context; none */
#define Q_POINT_CLOUD_CONTAINER_3DMAP 160 /* a 3D-reconstruction result; none */
#define Q_RESULT_ALIGNMENT_3DMAP 176      /* a 3D alignment result; the alignment's index, or Q_DEFAULT */
#define Q_GLOBAL_FRAME 0x11000000

/* Ties a relative coordinate system to an object that was found, so that world coordinates follow the object.
 * The location is taken in the source's relative system, or in the absolute one when the source is Q_NULL or
 * has no calibration. A source of Q_DEFAULT is the destination.
 *
 * Q_MOVE_RELATIVE puts the relative system of the destination (a context, an image or a result) on the
 * location. An image or a result without a calibration first gets the default uniform one. With a fixturing
 * offset, the system goes instead to where it lay with respect to the object when the offset was learned.
 *
 * Q_LEARN_OFFSET stores the location in the offset, which comes from QcalAlloc with Q_FIXTURING_OBJECT. The
 * destination must be Q_NULL.
 *
 * With Q_MODEL_PAT, param1 is the ID of a calibrated image that carries the model's position to the world, or
 * Q_NULL; param2 is the model's index in a context, or Q_DEFAULT for a single model.
 *
 * A module that is needed but not installed is a Q_ERROR_INTERNAL. A call that fails changes nothing. */
QVL_API void QcalFixtureDouble(QVL_ID destination, QVL_ID offset, int64_t operation, int64_t locationType,
                               QVL_ID source, double param1, double param2, double param3, double param4);

/* ==== Drawing ========================================================================================== */

/* Of a context. The index names one of its records of points, and Q_DEFAULT the latest. */
#define Q_DRAW_MEASURED_POINTS 1  /* a cross at each pixel point */
#define Q_DRAW_CONVERTED_POINTS 2 /* a cross where each world point converts to */
#define Q_DRAW_GRID_FIDUCIAL 2545 /* the fiducial's outline */

/* Of a context in Q_LINEAR_INTERPOLATION mode: the area that its pixel points cover. */
#define Q_DRAW_VALID_REGION 3
#define Q_DRAW_VALID_REGION_FILLED 4

/* Of a fixturing offset: a line from the origin to its position, and an arrow at its angle. */
#define Q_DRAW_POSE_VECTOR 1498

/* Of a context or a calibrated image; with Q_NULL, of the destination. The pixel system takes Q_NULL only. */
#define Q_DRAW_ABSOLUTE_COORDINATE_SYSTEM 1445
#define Q_DRAW_RELATIVE_COORDINATE_SYSTEM 1446
#define Q_DRAW_PIXEL_COORDINATE_SYSTEM 1494

/* One of these may be added to a coordinate system. */
#define Q_ONLY_AXES 0x10000       /* across the view, with arrowheads and labels; a Z axis for a 3D model */
#define Q_ONLY_SHORT_AXES 0x20000 /* three minor units long */
#define Q_ONLY_CROSSES 0x30000    /* at the major units */
#define Q_ONLY_DOTS 0x40000       /* at the minor units */
#define Q_ONLY_LEGEND 0x50000     /* the units, in world units ("Major unit: 50"), at the bottom right */
#define Q_ALL_ELEMENTS 0x60000    /* the default */

/* And so may this: when the origin is out of view, the axes cross at a major tick that the legend names. */
#define Q_PLACE_CROSSING 0x800000

/* Draws into an image or a graphics list, in the colour, font, zoom and offset of a graphics context (or
 * Q_DEFAULT), which is left unchanged. The index is 0 or Q_DEFAULT unless the operation takes a record, and
 * the control flag is Q_DEFAULT.
 *
 * World coordinates are converted by the destination image's calibration; without one, by the source's. So
 * Q_DRAW_CONVERTED_POINTS and the coordinate systems are right in a corrected image too, whereas the measured
 * points, the fiducial and the valid region stay at the pixels of the image that was calibrated with.
 *
 * A graphics list draws points and coordinate systems when it is rendered, from the source as it is then. */
QVL_API void QcalDraw(QVL_ID graphics, QVL_ID source, QVL_ID destination, int64_t operation, int64_t index,
                      int64_t controlFlag);

/* ==== Saving and restoring ============================================================================= */

/* Stream types. */
#define Q_FILE 25
#define Q_MEMORY 15120

/* Stream operations. */
#define Q_LOAD 1
#define Q_INQUIRE_SIZE_BYTE 2
#define Q_RESTORE 16
#define Q_INQUIRE_CALIBRATION_MODE 32
#define Q_STORE 256

/* Control flag of QcalRestore. */
#define Q_EMBEDDED_CONTEXT 1

/* The A forms take a file name in UTF-8, and the W forms in UTF-16. While parameter checking is on, a null
 * name makes them ask for one on the terminal. docs/file-formats.md describes the files. */

/* Saves a context with its settings, coordinate systems and calibration points, even half-way through an
 * accumulation. An earlier file is replaced only by a complete new one; any failure leaves it and gives
 * Q_ERROR_INVALID_STREAM. The flag must be Q_DEFAULT. */
QVL_API void QcalSaveA(const char* fileName, QVL_ID context, int64_t controlFlag);
QVL_API void QcalSaveW(const QVL_WCHAR* fileName, QVL_ID context, int64_t controlFlag);

/* Makes a new context from a saved one, or from a TIFF image that was exported with its calibration. Returns
 * the ID, and also stores it when the pointer is not null. A missing or damaged file gives Q_NULL and
 * Q_ERROR_INVALID_STREAM.
 *
 * With the flag Q_DEFAULT, an image gives a context that converts points as the image does: a uniform one if
 * the image has a constant pixel size. With Q_EMBEDDED_CONTEXT it gives the context that it was associated
 * with, in that context's own coordinate systems. */
QVL_API QVL_ID QcalRestoreA(const char* fileName, QVL_ID system, int64_t controlFlag, QVL_ID* idPtr);
QVL_API QVL_ID QcalRestoreW(const QVL_WCHAR* fileName, QVL_ID system, int64_t controlFlag, QVL_ID* idPtr);

/* Does one of the following with a file (Q_FILE) or a block of memory (Q_MEMORY):
 *
 *   Q_INQUIRE_SIZE_BYTE         the size that saving *idPtr takes, or 0 and no error where saving would
 *                               fail; memoryOrFileName must be null
 *   Q_STORE                     saves *idPtr; a block must have at least that size
 *   Q_RESTORE                   makes a new context on the system, and stores its ID in *idPtr
 *   Q_LOAD                      replaces the contents of *idPtr, and perhaps its mode, unless it fails
 *   Q_INQUIRE_CALIBRATION_MODE  the stored mode, or 0, in place of a size; idPtr must be null
 *
 * After Q_LOAD, the context's images without a constant pixel size use its new model, in their own coordinate
 * systems.
 *
 * The size in bytes goes to *sizePtr unless that is null. The first two take a version from 8.0 to 10.2 to
 * write an older format, from 9.0 for a 3D context; otherwise it is Q_DEFAULT, as is the flag. Reading stays
 * within the size that a block's own header gives, so the block must not have been cut short. */
QVL_API void QcalStreamA(void* memoryOrFileName, QVL_ID system, int64_t operation, int64_t streamType,
                         double version, int64_t controlFlag, QVL_ID* idPtr, int64_t* sizePtr);
QVL_API void QcalStreamW(void* memoryOrFileName, QVL_ID system, int64_t operation, int64_t streamType,
                         double version, int64_t controlFlag, QVL_ID* idPtr, int64_t* sizePtr);

/* ==== Control and inquiry ============================================================================== */

/* Set a parameter of a context, of an image's calibration or of a fixturing offset. The value Q_DEFAULT puts
 * the default back. The value of Q_CONTEXT_NAME is the address of the text. */
QVL_API void QcalControlInt64(QVL_ID id, int64_t controlType, int64_t value);
QVL_API void QcalControlDouble(QVL_ID id, int64_t controlType, double value);

/* Inquires a parameter. The user variable must hold as many elements as the type has, and may be null when
 * that is one. Returns a single value truncated to an integer, and 0 for an array or a text. The Q_RECORD_
 * types describe the latest record. */
QVL_API int64_t QcalInquire(QVL_ID id, int64_t inquireType, void* userVarPtr);

/* Inquires a Q_RECORD_ type of one of the records that a Q_3D_ROBOTICS context has accumulated. */
QVL_API int64_t QcalInquireSingle(QVL_ID context, int64_t index, int64_t inquireType, void* userVarPtr);

/* Add one of these to an inquiry type to choose what the user variable is; the default is double. Adding
 * Q_DEFAULT inquires the parameter's default instead of its value. */
#define Q_AS_INT8 0x1000000000
#define Q_AS_INT16 0x2000000000
#define Q_AS_INT32 0x3000000000
#define Q_AS_FLOAT 0x4000000000
#define Q_AS_DOUBLE 0x5000000000
#define Q_AS_ID 0x6000000000 /* not with QcalInquireSingle */
#define Q_AS_INT64 0x8000000000

/* Texts are QVL_WCHAR unless Q_NARROW_TEXT is added. Adding Q_TEXT_CAPACITY to a record's text inquires the
 * number of characters that its buffer needs. */
#define Q_NARROW_TEXT 0x1000000000000
#define Q_TEXT_CAPACITY 0x50000000000

/* What a pixel size, an aspect ratio or Q_Z_REFERENCE answers when there is none. A number that cannot be
 * computed, because it would be infinite or no number, is answered as DBL_MAX. */
#define Q_NOT_SET (-999999.0)

/* Types: the state of a context. */
#define Q_OWNING_CALIBRATION 125
#define Q_IS_CALIBRATED 130
#define Q_CONTEXT_NAME 136
#define Q_CONTEXT_NAME_LENGTH 137
#define Q_RUN_STATUS 159
#define Q_MODEL_MODE 205
#define Q_MODEL_KIND 214
#define Q_ALLOCATED_ON 1101
#define Q_STREAM_SIZE 5061

/* Values of Q_MODEL_KIND. */
#define Q_PLANAR_MODEL 1
#define Q_SPATIAL_MODEL 2

/* Types: the size and orientation of pixels. */
#define Q_AXES_FLIPPED 16
#define Q_HAS_UPRIGHT_SQUARE_PIXELS 126
#define Q_AXES_NOT_PERPENDICULAR 127
#define Q_AXES_ALIGNED 128
#define Q_AXES_ALIGNED_UNMIRRORED 129
#define Q_UNITS_PER_PIXEL_X 139
#define Q_UNITS_PER_PIXEL_Y 140
#define Q_HAS_CONSTANT_PIXEL_SIZE 1376
#define Q_Y_AXIS_SENSE 2389
#define Q_PIXEL_ASPECT 6001

/* Types of images only. */
#define Q_IMAGE_OFFSET_X 141
#define Q_IMAGE_OFFSET_Y 142
#define Q_WORLD_OFFSET_X 207
#define Q_WORLD_OFFSET_Y 208
#define Q_Z_REFERENCE 1370
#define Q_EXTRA_VALUE 1371
#define Q_PLANAR_ANGLE 1373
#define Q_PLANAR_TRANSFORM 1374
#define Q_INVERSE_PLANAR_TRANSFORM 1375
#define Q_HAS_Z_REFERENCE 0x800000

/* Types: coordinate systems. */
#define Q_RELATIVE_X 112
#define Q_RELATIVE_Y 113
#define Q_RELATIVE_Z 114
#define Q_RELATIVE_ANGLE 115
#define Q_TOOL_LINK 155
#define Q_TOOL_POSITION_X 156
#define Q_TOOL_POSITION_Y 157
#define Q_TOOL_POSITION_Z 158
#define Q_WORLD_POINT_SYSTEM 160
#define Q_COORDINATE_SYSTEM_TARGET 161
#define Q_RELATIVE_ANGLE_CCW 1372

/* Values of Q_COORDINATE_SYSTEM_TARGET. */
#define Q_TARGET_CONTEXT 0
#define Q_TARGET_LAST_RECORD 1
#define Q_TARGET_LAST_CALIBRATION_RECORD 2
#define Q_TARGET_LAST_DISPLACEMENT_RECORD 3

/* Types: the camera's intrinsics. */
#define Q_CAMERA_PRINCIPAL_X 103
#define Q_CAMERA_PRINCIPAL_Y 104
#define Q_CAMERA_ASPECT 148
#define Q_CAMERA_SLANT 149
#define Q_CAMERA_DISTORTION 150
#define Q_CAMERA_SPARE_1 151
#define Q_CAMERA_SPARE_2 152
#define Q_CAMERA_SPARE_PAIR_1 153
#define Q_CAMERA_SPARE_PAIR_2 154
#define Q_CAMERA_FOCAL_SCALE 1009

/* Types: the pose search of displacement runs. */
#define Q_POSE_METHOD 1663
#define Q_POSE_ITERATION_MODE 1664
#define Q_POSE_FIXED_ITERATIONS 1665
#define Q_POSE_FIXED_SAMPLE_SIZE 1666
#define Q_POSE_ITERATION_BUDGET 1667
#define Q_POSE_MAX_SAMPLE_SIZE 1668
#define Q_POSE_OUTLIER_COUNT 1669
#define Q_POSE_CONFIDENCE 1670
#define Q_POSE_SAMPLE_COST 1671
#define Q_POSE_THRESHOLD_TYPE 1672
#define Q_POSE_THRESHOLD 1673

/* Values of Q_POSE_METHOD. */
#define Q_ROBUST_SEARCH 1
#define Q_LINEAR_STAGES 8

/* Value of Q_POSE_ITERATION_MODE, with Q_USER_DEFINED. */
#define Q_PLANNED 444

/* Values of Q_POSE_THRESHOLD_TYPE. */
#define Q_RATIO 1024
#define Q_ANGLE 2048
#define Q_PIXEL_DISTANCE 4096

/* Types: grid detection. */
#define Q_GRID_DOT_POLARITY 4
#define Q_GRID_HINT_PIXEL_X 162
#define Q_GRID_HINT_PIXEL_Y 163
#define Q_GRID_PARTIAL 2185
#define Q_GRID_FIDUCIAL 2186
#define Q_GRID_HINT_ANGLE_X 2187
#define Q_GRID_SHAPE 2188

/* Values of Q_GRID_DOT_POLARITY. */
#define Q_BRIGHT_DOTS 128
#define Q_DARK_DOTS 256

/* Value of Q_GRID_FIDUCIAL, with Q_NONE. */
#define Q_CODE_FIDUCIAL 2

/* Values of Q_GRID_SHAPE. */
#define Q_RECTANGLE 64
#define Q_FREE_SHAPE 0x11000000

/* Types: image correction. */
#define Q_CORRECTION_MODE 131
#define Q_KEEP_WARP_MAPS 132
#define Q_WARP_MAP_FORMAT 134
#define Q_USER_OFFSET_X 209
#define Q_USER_OFFSET_Y 210
#define Q_USER_SCALE_X 211
#define Q_USER_SCALE_Y 212

/* Values of Q_CORRECTION_MODE. */
#define Q_FIT_INSIDE 16
#define Q_USER_DEFINED 21
#define Q_FIT_WHOLE 32

/* Values of Q_WARP_MAP_FORMAT. */
#define Q_MAPS_16_BIT 2
#define Q_MAPS_32_BIT 3

/* Types: the records of calibration points, one for each grid or point list. */
#define Q_RECORD_COUNT 199
#define Q_CLEAR_RECORDS 245
#define Q_RECORD_OFFSET_X 109
#define Q_RECORD_OFFSET_Y 110
#define Q_RECORD_OFFSET_Z 111
#define Q_RECORD_ROWS 116
#define Q_RECORD_COLUMNS 117
#define Q_RECORD_ROW_SPACING 118
#define Q_RECORD_COLUMN_SPACING 119
#define Q_RECORD_POINT_COUNT 200
#define Q_RECORD_PIXEL_X 201
#define Q_RECORD_PIXEL_Y 202
#define Q_RECORD_WORLD_X 203
#define Q_RECORD_WORLD_Y 204
#define Q_RECORD_GRID_TYPE 206
#define Q_RECORD_WORLD_Z 213
#define Q_RECORD_SOURCE 1851
#define Q_RECORD_UNIT 2394
#define Q_RECORD_UNIT_NAME 2395
#define Q_RECORD_FIDUCIAL 2396
#define Q_RECORD_FIDUCIAL_OUTLINE 2397
#define Q_RECORD_FIDUCIAL_FLAG 2398
#define Q_RECORD_FIDUCIAL_TEXT 2399

/* Values of Q_RECORD_SOURCE. */
#define Q_SOURCE_OTHER 3
#define Q_SOURCE_EMPTY 33
#define Q_SOURCE_GRID 1852
#define Q_SOURCE_POINT_LIST Q_NONE

/* Values of Q_RECORD_FIDUCIAL_FLAG. */
#define Q_FIDUCIAL_MIRRORED 0x10000
#define Q_FIDUCIAL_UNMIRRORED 0x4000000

/* Values of Q_RECORD_UNIT, with Q_UNKNOWN. */
#define Q_UNIT_MIL 1
#define Q_UNIT_UM 2449
#define Q_UNIT_MM 2450
#define Q_UNIT_CM 2451
#define Q_UNIT_M 2452
#define Q_UNIT_KM 2453
#define Q_UNIT_INCH 2454
#define Q_UNIT_FOOT 2455
#define Q_UNIT_MILE 2456

/* Types: how well the model reproduces the calibration points. */
#define Q_RECORD_MEAN_PIXEL_ERROR 4096
#define Q_RECORD_MAX_PIXEL_ERROR 8192
#define Q_RECORD_MEAN_WORLD_ERROR 16384
#define Q_RECORD_MAX_WORLD_ERROR 32768
#define Q_OVERALL_MEAN_PIXEL_ERROR 4097
#define Q_OVERALL_MAX_PIXEL_ERROR 8194
#define Q_OVERALL_MEAN_WORLD_ERROR 16388
#define Q_OVERALL_MAX_WORLD_ERROR 32776

/* Types of fixturing offsets only, with Q_ALLOCATED_ON. */
#define Q_FIXTURING_X 13312
#define Q_FIXTURING_Y 17408
#define Q_FIXTURING_ANGLE 2048

/* Types that are kept and saved but have no effect, with the two values of the first two. */
#define Q_STORED_CHOICE_1 121
#define Q_STORED_CHOICE_2 122
#define Q_STORED_SWITCH_1 123
#define Q_STORED_SWITCH_2 124
#define Q_CHOICE_A 4096
#define Q_CHOICE_B 8192

/* Types that are accepted and ignored. */
#define Q_IGNORED_SETTING 135
#define Q_NO_CONTROL 0x9999

/* Types that are refused; Q_TOOL_POSITION_X, _Y and _Z replace them. */
#define Q_CAMERA_POSITION_X 100
#define Q_CAMERA_POSITION_Y 101
#define Q_CAMERA_POSITION_Z 102

/* ==== Call records ===================================================================================== */

/* For the core, not for applications. While parameter checking is on, each function packs its arguments into
 * a record, and the core hands that to the function's twin, which checks the arguments and does the work. */
QVL_API void QcalAllocUnpack(QvlCallRecord* record);
QVL_API void QcalAssociateUnpack(QvlCallRecord* record);
QVL_API void QcalControlUnpack(QvlCallRecord* record);
QVL_API void QcalDrawUnpack(QvlCallRecord* record);
QVL_API void QcalFixtureUnpack(QvlCallRecord* record);
QVL_API void QcalFreeUnpack(QvlCallRecord* record);
QVL_API void QcalGetCoordinateSystemUnpack(QvlCallRecord* record);
QVL_API void QcalGridUnpack(QvlCallRecord* record);
QVL_API void QcalInquireUnpack(QvlCallRecord* record);
QVL_API void QcalInquireSingleUnpack(QvlCallRecord* record);
QVL_API void QcalListUnpack(QvlCallRecord* record);
QVL_API void QcalRelativeOriginUnpack(QvlCallRecord* record);
QVL_API void QcalRestoreUnpack(QvlCallRecord* record);
QVL_API void QcalSaveUnpack(QvlCallRecord* record);
QVL_API void QcalSetCoordinateSystemUnpack(QvlCallRecord* record);
QVL_API void QcalStreamUnpack(QvlCallRecord* record);
QVL_API void QcalTransformCoordinateUnpack(QvlCallRecord* record);
QVL_API void QcalTransformCoordinate3dListUnpack(QvlCallRecord* record);
QVL_API void QcalTransformCoordinateListUnpack(QvlCallRecord* record);
QVL_API void QcalTransformImageUnpack(QvlCallRecord* record);
QVL_API void QcalTransformResultUnpack(QvlCallRecord* record);
QVL_API void QcalTransformResultAtPositionUnpack(QvlCallRecord* record);
QVL_API void QcalTransformResultInRegionUnpack(QvlCallRecord* record);
QVL_API void QcalUniformUnpack(QvlCallRecord* record);
QVL_API void QcalWarpUnpack(QvlCallRecord* record);

/* Gives the twins and the names of their functions, in two tables of `count` entries that are indexed by the
 * low byte of a function's code. Unused entries are null. */
QVL_API void QcalUnpackInquire(const QvlUnpackFunction** twins, const QVL_WCHAR* const** names,
                               int64_t* count);

#ifdef __cplusplus
}
#endif

#endif /* QVL_QVLCAL_H */
