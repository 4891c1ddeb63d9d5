// The test that a calibration must pass before a reader takes it, and before a writer writes it.
#pragma once

#include "api/context/context.h"

namespace qvl::cal {

// Pixels on a side of the image whose pixels stand in for points that a calibration lacks or does not rest
// on: larger than any camera's, so that every pixel of a real image lies inside it.
inline constexpr double kProbeImageSide = 65536;

// A round trip from pixels to the world and back may move a point by this much, plus rounding. It is 40 times
// below the residual of the best calibrations that the library makes (0.04 px), so no caller could tell it
// from the calibration's own error, and far above what any model's conversions lose: those of the planar
// models are exact but for rounding, and the lens leaves a residual of 1e-14 of the radius, or about the
// square root of the machine epsilon where the closed form solves it near the fold, below 2e-8 of the radius:
// 1e-3 px at the edge of the probe image.
inline constexpr double kRoundTripPixels = 1e-3;

// Rounding, in machine epsilons of the magnitudes that a round trip goes through: the pixel's; the world
// point's and the positions of the systems that the conversion adds and subtracts, in pixels of the map's
// finest axis (an anisotropic pixel size makes it far finer than the mean); and, where the map is
// ill-conditioned, as near the horizon of a perspective, the pixels that the world point's rounding moves,
// times that condition. A perspective fit to points 3e8 pixels out, as hostile callers give, comes back
// within 16,000 epsilons of the first two, and this leaves 64 times that. Within the probe image it adds
// 1.5e-5 px to kRoundTripPixels for a pixel and a world point of ordinary size.
inline constexpr double kRoundTripUlps = 1 << 20;

// Whether the context, converting through the descriptor, holds a calibration that a run and the controls
// could have made, so that a reader may take it and a writer write it. All of:
// - its run status is one that a run leaves with its calibrated flag;
// - every setting that a reader stores as it stands (the tool link, the user geometry, the grid hints, the
//   descriptor's image offsets, Z reference, extra value and the positions of its systems) is one that its
//   control takes, and so are its intrinsics and the systems that its world points and those of each record
//   lie in;
// - no system of the descriptor or of a record is reflected, as no call reflects one;
// - if calibrated: a constant pixel size is one that QcalUniform takes; the pixel points of all its records,
//   and, where the last record has no points or the conversion rests on none (a constant pixel size), a
//   lattice of pixels across an image of kProbeImageSide on a side, go to the world, their world points to
//   pixels, and the world points that the pixels showed back to pixels, all to finite values; and the
//   pixels come back to themselves from the world within kRoundTripPixels plus rounding, none refused. For
//   a camera this holds through the plane that the last record's points lay in (its relative system may
//   have been placed since where some rays all but run along it), for those of its points whose rays meet
//   that plane (the robust pose search leaves outliers in the record), and at least four must. The same
//   holds for an image associated with a uniform context, through the transforms that the model derives
//   for it as an image file gives them back.
// A damaged number can be finite and still send every conversion to infinity, map every pixel to one place,
// or make stored matrices that are no longer each other's inverse; this catches each.
bool IsSoundCalibration(const CCalibrationContext& context, const ImageCalibrationDescriptor& descriptor);

}  // namespace qvl::cal
