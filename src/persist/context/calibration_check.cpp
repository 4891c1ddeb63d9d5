#include "persist/context/calibration_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "api/context/descriptor_record.h"
#include "api/context/parameter_route.h"
#include "foundation/measure.h"
#include "numeric/angle.h"
#include "numeric/point_set.h"
#include "numeric/pose.h"
#include "persist/context/context_items.h"
#include "transform/points/point_list.h"

namespace qvl::cal {
namespace {

constexpr int kLatticeSteps = 4;  // 5 x 5 pixels, the corners among them

// The fewest points that any fit of a camera takes: those of the robust pose search.
constexpr size_t kFewestPointsOfACamera = 4;

// A run that fails leaves its context uncalibrated, but for two. A failed displacement of a camera rolls back
// to the calibration that it started from and keeps the status of its own failure: too few points, no grid,
// points on one line, a fit that fails, a pose threshold that does not suit its search, or too few inliers
// left by it (never too little tilt, which only a full fit measures). A warp into a calibrated context that
// leaves too few usable samples reports a numerical failure and changes nothing else.
bool HasAStatusThatARunGives(const CCalibrationModel& model) {
  using enum CalibrationStatus;
  if (!model.calibrated)
    return IsCalibrationStatus(static_cast<int64_t>(model.status)) && model.status != Calibrated;
  switch (model.status) {
    case Calibrated:
    case NumericalFailure: return true;
    case NotCalibrated:
    case GridNotFound:
    case DegeneratePoints:
    case InvalidThreshold:
    case TooFewInliers: return model.Supports3d();
    default: return false;
  }
}

// A reader stores these as they stand; each must be a value that its control takes. A system is placed within
// the measures that QcalSetCoordinateSystem takes.
bool TakesItsStoredSettings(const CCalibrationContext& context,
                            const ImageCalibrationDescriptor& descriptor) {
  const GridDetectionSettings& grid = context.gridSettings;
  const auto isScale = [](double scale) { return IsMeasure(scale) && scale != 0; };
  const auto placedWithinMeasures = [&](CoordinateSystemValue system) {
    return HoldsMeasures(descriptor.Pose(system).translation);
  };
  return (context.toolLinkSetting == Switch::Enabled || context.toolLinkSetting == Switch::Disabled) &&
         IsMeasure(grid.hintPixelX) && IsMeasure(grid.hintPixelY) && HoldsMeasures(context.userOffset) &&
         isScale(context.userScale.x) && isScale(context.userScale.y) && HasValidImageOffsets(descriptor) &&
         IsMeasure(descriptor.zReference) && IsMeasure(descriptor.extraValue) &&
         std::ranges::all_of(kStoredSystems, placedWithinMeasures);
}

// Each intrinsic that the context holds, in the unit that its control is given (the slant in degrees), and
// the system that the world points of the context and of each record lie in.
bool TakesItsStoredValues(const CCalibrationContext& context) {
  const CameraParameterRecord& camera = context.cameraParameters;
  const auto takesIntrinsic = [&](const CameraItem& item) {
    const double value = camera.*item.value;
    return !camera.Has(item.presence) ||
           TakesContextParameter(context, item.controlType,
                                 item.presence == CameraValue::Slant ? AtanDegrees(value) : value);
  };
  const auto takesWorldPointSystem = [&](CoordinateSystemValue system) {
    return TakesContextParameter(context, Q_WORLD_POINT_SYSTEM, static_cast<double>(system));
  };
  const auto recordsTake = [&](const CalibrationPointRecordTable& records) {
    return std::ranges::all_of(records, [&](const CalibrationPointRecord& record) {
      return takesWorldPointSystem(record.worldPointSystem);
    });
  };
  return std::ranges::all_of(kCameraItems, takesIntrinsic) &&
         takesWorldPointSystem(context.worldPointSystem) && recordsTake(context.calibrationRecords) &&
         recordsTake(context.displacementRecords);
}

// No reflection, which no call makes: QcalSetCoordinateSystem refuses a negative determinant. The readers
// have refused a rotation that is not orthonormal already. The systems are those of the descriptor and those
// that each record was taken in.
bool HasNoReflection(const CoordinateSystemBlock& block) {
  return std::ranges::all_of(kStoredSystems, [&](CoordinateSystemValue system) {
    return Determinant3x3(block.Pose(system).rotation) > 0;
  });
}

bool HoldsSystemsThatTheCallsPlace(const CCalibrationContext& context,
                                   const ImageCalibrationDescriptor& descriptor) {
  const auto recordsHold = [](const CalibrationPointRecordTable& records) {
    return std::ranges::all_of(records, [](const CalibrationPointRecord& record) {
      return HasNoReflection(record.coordinateSystems);
    });
  };
  return HasNoReflection(descriptor) && recordsHold(context.calibrationRecords) &&
         recordsHold(context.displacementRecords);
}

// A constant pixel size that converts is one that QcalUniform takes.
bool HasAUniformPixelSize(const ImageCalibrationDescriptor& descriptor) {
  return !descriptor.constantPixelSize ||
         (HoldsMeasures(Point2d{descriptor.offsetX, descriptor.offsetY}) && IsScale(descriptor.scaleX) &&
          IsScale(descriptor.scaleY) && IsMeasure(descriptor.angle));
}

void AppendImageLattice(std::vector<Point2d>& pixels) {
  constexpr double kStep = (kProbeImageSide - 1) / kLatticeSteps;
  for (int row = 0; row <= kLatticeSteps; ++row) {
    for (int column = 0; column <= kLatticeSteps; ++column)
      pixels.push_back({column * kStep, row * kStep});
  }
}

// The pixel points of every record, which are those of the calibrated image, as pixels of the descriptor's
// image; and the lattice where they do not stand for the conversion.
std::vector<Point2d> ProbePixels(const CCalibrationContext& context,
                                 const ImageCalibrationDescriptor& descriptor) {
  const Point2d imageOffset{static_cast<double>(descriptor.imageOffsetX),
                            static_cast<double>(descriptor.imageOffsetY)};
  std::vector<Point2d> pixels;
  for (const CalibrationPointRecordTable* const records :
       {&context.calibrationRecords, &context.displacementRecords}) {
    for (const CalibrationPointRecord& record : *records) {
      for (const Point2d pixel : record.pixelPoints)
        pixels.push_back(pixel - imageOffset);
    }
  }
  const CalibrationPointRecord* const last = context.LastRecord();
  if (last == nullptr || last->pointCount == 0 || descriptor.constantPixelSize)
    AppendImageLattice(pixels);
  return pixels;
}

std::vector<Point2d> Converted(const CCalibrationContext& context, Direction direction,
                               const ImageCalibrationDescriptor& descriptor,
                               const std::vector<Point2d>& source) {
  // Without options: those that reject points would hide what a caller who gives none gets.
  std::vector<Point2d> destination(source.size());
  TransformPoints(context, direction, &descriptor, source, destination, /*options=*/0);
  return destination;
}

// The points of a camera's last record lay in the plane Z = 0 of their own system as it was when they were
// taken. The caller may have placed the relative system since where some rays meet it far away, or all but
// run along it.
ImageCalibrationDescriptor InThePlaneOfTheLastRecord(const CCalibrationContext& context,
                                                     const ImageCalibrationDescriptor& descriptor) {
  ImageCalibrationDescriptor probe = descriptor;
  const CalibrationPointRecord* const last = context.LastRecord();
  if (context.model->Supports3d() && last != nullptr) {
    const CoordinateSystemBlock& taken = last->coordinateSystems;
    probe.Slot(CoordinateSystemValue::Relative) = {taken.Pose(last->worldPointSystem),
                                                   taken.InversePose(last->worldPointSystem)};
  }
  return probe;
}

std::vector<Point2d> Shifted(std::vector<Point2d> points, Point2d shift) {
  for (Point2d& point : points)
    point = point + shift;
  return points;
}

// A relative change of the world points that stands clear of their rounding and is small enough for the
// conversion to be linear across it: the square root of the machine epsilon.
constexpr double kNudge = 0x1p-26;

// Each point moved by kNudge of its length, along itself or across.
std::vector<Point2d> Nudged(std::vector<Point2d> points, bool across) {
  for (Point2d& point : points)
    point = point + kNudge * (across ? Point2d{-point.y, point.x} : point);
  return points;
}

// Pixel points, the world points that they showed, the pixels that those came back to; the world points
// that the pixels one step along each axis showed, and the pixels that the world points nudged along
// themselves and across showed.
struct RoundTrip {
  // How far from their origins the systems lie that the conversion passes through, in world units: it adds
  // and subtracts their positions.
  double placement;
  std::vector<Point2d> pixels;
  std::vector<Point2d> world;
  std::vector<Point2d> back;
  std::array<std::vector<Point2d>, 2> stepped;
  std::array<std::vector<Point2d>, 2> nudged;

  RoundTrip(const CCalibrationContext& context, const ImageCalibrationDescriptor& descriptor,
            std::vector<Point2d> from)
      : placement(Length(descriptor.Pose(CoordinateSystemValue::Relative).translation) +
                  (context.model->Supports3d()
                       ? Length(descriptor.Pose(CoordinateSystemValue::Camera).translation)
                       : 0)),
        pixels(std::move(from)),
        world(Converted(context, Direction::PixelToWorld, descriptor, pixels)),
        back(Converted(context, Direction::WorldToPixel, descriptor, world)),
        stepped{Converted(context, Direction::PixelToWorld, descriptor, Shifted(pixels, {1, 0})),
                Converted(context, Direction::PixelToWorld, descriptor, Shifted(pixels, {0, 1}))},
        nudged{Converted(context, Direction::WorldToPixel, descriptor, Nudged(world, false)),
               Converted(context, Direction::WorldToPixel, descriptor, Nudged(world, true))} {}

  // Leaves out the pixels that the world refused.
  void KeepConverted() {
    const std::array lists = {&pixels, &world, &back, &stepped[0], &stepped[1], &nudged[0], &nudged[1]};
    size_t kept = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      if (IsConverted(world[i])) {
        for (std::vector<Point2d>* const points : lists)
          (*points)[kept] = (*points)[i];
        ++kept;
      }
    }
    for (std::vector<Point2d>* const points : lists)
      points->resize(kept);
  }

  // How far the rounding of a world point can move its pixel, in machine epsilons: the world point is
  // rounded to its own length, and more where the pixel lies where the map is ill-conditioned, near the
  // horizon of a perspective, by the relative condition of the map there; a relative error of the world
  // point moves the pixel by as much as the nudges do, per nudge.
  double WorldRounding(size_t i) const {
    double condition = 1;
    for (const std::vector<Point2d>& step : stepped) {
      if (IsConverted(step[i]))
        condition = std::max(condition, Length(step[i] - world[i]) * Length(pixels[i]) / Length(world[i]));
    }
    double moved = 0;
    for (const std::vector<Point2d>& nudge : nudged) {
      if (IsConverted(nudge[i]))
        moved = std::max(moved, Length(nudge[i] - back[i]) / kNudge);
    }
    const double rounding = condition * moved;
    return std::isfinite(rounding) ? rounding : 0;
  }
};

// The pixels per world unit over the points, from the diagonals of their boxes. Not finite where the
// points all go to one place in the world, and so have lost what told them apart.
double MeanPixelsPerWorldUnit(std::span<const Point2d> pixels, std::span<const Point2d> world) {
  return Length(BoundingBoxOf(pixels).Size()) / Length(BoundingBoxOf(world).Size());
}

// The most pixels per world unit of a step along a pixel axis: the gain of the map's finest direction, which
// an anisotropic pixel size may make far finer than the mean. Steps that the world does not tell apart, or
// that leave what the model covers, say nothing of it.
double FinestPixelsPerWorldUnit(const RoundTrip& trip, double mean) {
  double finest = mean;
  for (const std::vector<Point2d>& stepped : trip.stepped) {
    for (size_t i = 0; i < trip.pixels.size(); ++i) {
      const double gain = 1 / Length(stepped[i] - trip.world[i]);
      if (IsConverted(stepped[i]) && std::isfinite(gain))
        finest = std::max(finest, gain);
    }
  }
  return finest;
}

bool ComesBack(const RoundTrip& trip) {
  if (!AreAllFinite(trip.world) || !AreAllFinite(trip.back) ||
      !std::ranges::all_of(trip.world, IsConverted) || !std::ranges::all_of(trip.back, IsConverted))
    return false;
  const double mean = MeanPixelsPerWorldUnit(trip.pixels, trip.world);
  if (!std::isfinite(mean))
    return false;
  const double pixelsPerUnit = FinestPixelsPerWorldUnit(trip, mean);
  for (size_t i = 0; i < trip.pixels.size(); ++i) {
    const double magnitude = Length(trip.pixels[i]) +
                             pixelsPerUnit * (Length(trip.world[i]) + trip.placement) + trip.WorldRounding(i);
    const double tolerance =
        kRoundTripPixels + kRoundTripUlps * std::numeric_limits<double>::epsilon() * magnitude;
    if (!(Length(trip.back[i] - trip.pixels[i]) <= tolerance))
      return false;
  }
  return true;
}

// Whether no point came out as an infinity or a NaN. A conversion answers those as the largest double, as it
// does a point that it cannot convert, so they are counted where they are made.
bool ConvertsToFinite(const CCalibrationContext& context, Direction direction,
                      const ImageCalibrationDescriptor& descriptor, std::span<const Point2d> source) {
  std::vector<Point2d> destination(source.size());
  // Without options: those that reject points would hide what a caller who gives none gets.
  return CountNonFiniteConversions(context, direction, &descriptor, source, destination, /*options=*/0) == 0;
}

// Nothing that the descriptor converts as it is, as a caller converts, may be an infinity or a NaN: the
// pixels, the world points of the records and those that the pixels showed.
bool ConvertsToFiniteValues(const CCalibrationContext& context, const ImageCalibrationDescriptor& descriptor,
                            const RoundTrip& trip) {
  std::vector<Point2d> world = trip.world;
  for (const CalibrationPointRecordTable* const records :
       {&context.calibrationRecords, &context.displacementRecords}) {
    for (const CalibrationPointRecord& record : *records)
      world.insert(world.end(), record.worldPoints.begin(), record.worldPoints.end());
  }
  return ConvertsToFinite(context, Direction::PixelToWorld, descriptor, trip.pixels) &&
         ConvertsToFinite(context, Direction::WorldToPixel, descriptor, world);
}

// The pixels come back from the world through the plane of the calibration. Where a camera's relative
// system lies is the caller's to choose, anywhere within the measures that the controls take.
bool ConvertsAndComesBack(const CCalibrationContext& context, const ImageCalibrationDescriptor& descriptor) {
  const std::vector<Point2d> pixels = ProbePixels(context, descriptor);
  const RoundTrip asItIs(context, descriptor, pixels);
  if (!ConvertsToFiniteValues(context, descriptor, asItIs))
    return false;
  if (!context.model->Supports3d())
    return ComesBack(asItIs);
  RoundTrip inPlane(context, InThePlaneOfTheLastRecord(context, descriptor), pixels);
  // The robust pose search leaves its outliers in the record, and their rays may miss the plane.
  inPlane.KeepConverted();
  return inPlane.pixels.size() >= kFewestPointsOfACamera && ComesBack(inPlane);
}

// An image associated with a uniform context converts through transforms that the model derives for it, by
// way of the image's offsets, and an image file gives them back as its record holds them; a copy of the
// context's own descriptor stands for one. An image's descriptor is tested as it stands.
bool AnAssociatedImageConverts(const CCalibrationContext& context,
                               const ImageCalibrationDescriptor& descriptor) {
  if (context.model->GetMode() != CalibrationMode::Uniform || &descriptor != &context.descriptor)
    return true;
  ImageCalibrationDescriptor image = descriptor;
  context.model->RefreshDescriptorTransform(image);
  std::array<std::byte, GetCurrentRecordSize()> record{};
  ImageCalibrationDescriptor stored;
  return WriteDescriptorRecord(image, record, Q_DEFAULT) && ReadDescriptorRecord(stored, record) &&
         ConvertsAndComesBack(context, stored);
}

}  // namespace

bool IsSoundCalibration(const CCalibrationContext& context, const ImageCalibrationDescriptor& descriptor) {
  if (!context.model || !HasAStatusThatARunGives(*context.model) ||
      !TakesItsStoredSettings(context, descriptor) || !TakesItsStoredValues(context) ||
      !HoldsSystemsThatTheCallsPlace(context, descriptor))
    return false;
  // An uncalibrated context converts nothing.
  if (!context.model->calibrated)
    return true;
  return HasAUniformPixelSize(descriptor) && ConvertsAndComesBack(context, descriptor) &&
         AnAssociatedImageConverts(context, descriptor);
}

}  // namespace qvl::cal
