#include "transform/image/corrected_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "foundation/error_report.h"
#include "numeric/point_set.h"
#include "transform/image/convertible_outline.h"
#include "transform/points/point_list.h"

namespace qvl::cal {
namespace {

constexpr Point2d kHalfPixel{0.5, 0.5};

// The search for the largest rectangle inside the source ends when its corner moves this little, in source
// pixels along both axes together.
constexpr double kSettledCornerMove = 2;
constexpr int kMaximumSearchPasses = 41;
// Every this many pairs of border samples, with the corners, are converted first: a candidate too large
// mostly shows it there.
constexpr int64_t kProbedPairStride = 32;

Point2d SizeOf(const core::ImageBufferInfo& image) {
  return {static_cast<double>(image.width), static_cast<double>(image.height)};
}

std::array<Point2d, 4> OuterCornersOf(const core::ImageBufferInfo& image) {
  return CornersOf(-kHalfPixel, SizeOf(image) - kHalfPixel);
}

std::optional<Point2d> SourcePixelToWorld(const ImageCorrection& correction, Point2d pixel) {
  return TransformPoint(*correction.context, Direction::PixelToWorld, correction.sourceDescriptor, pixel);
}

// The world points of the source's corners, or of where its edges reach the horizon.
std::vector<Point2d> GetSourceWorldCorners(const ImageCorrection& correction) {
  const auto toWorld = [&](Point2d pixel) { return SourcePixelToWorld(correction, pixel); };
  std::vector<Point2d> corners;
  for (const ConvertedPoint& corner : ConvertibleOutline(OuterCornersOf(*correction.source), toWorld))
    corners.push_back(corner.result);
  return corners;
}

// The outer corner of pixel (0, 0) lies at `corner`.
void SetSquarePixelGeometry(ImageCalibrationDescriptor& corrected, Point2d corner, double pixelSize) {
  SetDescriptorSimilarity(corrected, {corner + pixelSize * kHalfPixel, pixelSize, pixelSize});
}

bool SetFitWholeGeometry(const ImageCorrection& correction, ImageCalibrationDescriptor& corrected) {
  const std::vector<Point2d> corners = GetSourceWorldCorners(correction);
  if (corners.empty() || !AreAllFinite(corners))
    return false;
  const BoundingBox box = BoundingBoxOf(corners);
  const Point2d pixels = SizeOf(*correction.destination);
  SetSquarePixelGeometry(corrected, box.low, std::max(box.Size().x / pixels.x, box.Size().y / pixels.y));
  return true;
}

// A source of constant pixel size is a parallelogram in the world. A centred rectangle of the destination's
// shape grows until a diagonal reaches an edge; by symmetry, two adjacent edges stand for all four.
bool SetFitInsideGeometry(const ImageCorrection& correction, ImageCalibrationDescriptor& corrected) {
  constexpr double kEdgeStart = -1e-12, kEdgeEnd = 1.000000000001;  // a little beyond the corners
  const std::vector<Point2d> corners = GetSourceWorldCorners(correction);
  const Point2d centre = (corners[0] + corners[1] + corners[2] + corners[3]) / 4;
  const Point2d pixels = SizeOf(*correction.destination);
  double halfDiagonals = std::numeric_limits<double>::max();  // in destination sizes
  for (const Point2d diagonal : {pixels, Point2d{pixels.x, -pixels.y}}) {
    for (const int first : {0, 1}) {
      const Point2d edge = corners[first + 1] - corners[first];
      const Point2d start = corners[first] - centre;
      const double determinant = Cross(edge, diagonal);
      if (determinant == 0)
        continue;
      const double alongDiagonal = Cross(edge, start) / determinant;
      const double alongEdge = Cross(diagonal, start) / determinant;
      if (alongEdge >= kEdgeStart && alongEdge <= kEdgeEnd && std::abs(alongDiagonal) < halfDiagonals) {
        halfDiagonals = std::abs(alongDiagonal);
        break;
      }
    }
  }
  // Not finite when no diagonal meets an edge, which the caller refuses.
  const Point2d low = centre - halfDiagonals * pixels, high = centre + halfDiagonals * pixels;
  const Point2d size = high - low;
  SetSquarePixelGeometry(corrected, low, std::min(size.x / pixels.x, size.y / pixels.y));
  return true;
}

// The left column, the bottom row, the right column and the top row, each from its lowest coordinate.
std::vector<Point2d> BuildSourceBorderPixels(const core::ImageBufferInfo& source) {
  std::vector<Point2d> border;
  border.reserve(2 * (source.width + source.height));
  const auto addRun = [&](Point2d start, Point2d step, int64_t count) {
    for (int64_t i = 0; i < count; ++i)
      border.push_back(start + static_cast<double>(i) * step);
  };
  const Point2d last = SizeOf(source) - Point2d{1, 1};
  addRun({0, 0}, {0, 1}, source.height);
  addRun({0, last.y}, {1, 0}, source.width);
  addRun({last.x, 0}, {0, 1}, source.height);
  addRun({0, 0}, {1, 0}, source.width);
  return border;
}

struct Circle {
  Point2d centre;
  double radius;
};

// A border point counts only with both coordinates converted.
constexpr bool IsUsable(Point2d point) { return point.x != kUnconvertible && point.y != kUnconvertible; }

// In the world: the centroid of the source's border, and the distance to the farthest start of one of its
// runs.
std::optional<Circle> GetBorderCentroidAndRadius(const ImageCorrection& correction) {
  const core::ImageBufferInfo& source = *correction.source;
  std::vector<Point2d> border = BuildSourceBorderPixels(source);
  TransformPoints(*correction.context, Direction::PixelToWorld, correction.sourceDescriptor, border, border);

  Point2d sum;
  double count = 0;
  for (const Point2d point : border) {
    if (IsUsable(point)) {
      sum += point;
      ++count;
    }
  }
  std::optional<Circle> circle;
  for (const int64_t start : {int64_t{0}, source.height, source.width + source.height}) {
    if (IsUsable(border[start])) {
      const double radius = Length(border[start] - sum / count);
      circle = {sum / count, circle ? std::max(circle->radius, radius) : radius};
    }
  }
  return circle;
}

// As many steps along each side as the source has pixels. The first sample is the corner.
void SampleRectangleBorder(const core::ImageBufferInfo& source, Point2d corner, Point2d step,
                           std::vector<Point2d>& samples) {
  const Point2d far{corner.x + static_cast<double>(source.width) * step.x,
                    corner.y + static_cast<double>(source.height) * step.y};
  samples.resize(2 * (source.width + 1 + source.height + 1));
  Point2d* sample = samples.data();
  for (int64_t column = 0; column <= source.width; ++column) {
    const double x = corner.x + static_cast<double>(column) * step.x;
    *sample++ = {x, corner.y};
    *sample++ = {x, far.y};
  }
  for (int64_t row = 0; row <= source.height; ++row) {
    const double y = corner.y + static_cast<double>(row) * step.y;
    *sample++ = {corner.x, y};
    *sample++ = {far.x, y};
  }
}

// Whether every sample converts into the source. A probe without a source is a sample without one, since a
// point converts alike in any list, so only a candidate whose probes all have one converts every sample.
template <typename HasSource>
bool EverySampleHasSource(const ImageCorrection& correction, std::vector<Point2d>& samples,
                          std::vector<Point2d>& probes, const HasSource& hasSource) {
  const int64_t pairs = std::ssize(samples) / 2, farCornersPair = correction.source->width;
  probes.clear();
  for (int64_t pair = 0; pair < pairs; pair += kProbedPairStride)
    probes.insert(probes.end(), {samples[2 * pair], samples[2 * pair + 1]});
  probes.insert(probes.end(), {samples[2 * farCornersPair], samples[2 * farCornersPair + 1]});
  TransformPoints(*correction.context, Direction::WorldToPixel, correction.sourceDescriptor, probes, probes);
  if (!std::all_of(probes.begin(), probes.end(), hasSource))
    return false;
  TransformPoints(*correction.context, Direction::WorldToPixel, correction.sourceDescriptor, samples,
                  samples);
  return std::all_of(samples.begin(), samples.end(), hasSource);
}

// Bisects the half diagonal of a centred rectangle of the destination's aspect, whose left and right edges
// become the centres of the destination's first and last columns. The last candidate stands, fitting or not.
bool SetFitInsideWarpGeometry(const ImageCorrection& correction, ImageCalibrationDescriptor& corrected) {
  const auto circle = GetBorderCentroidAndRadius(correction);
  if (!circle)
    return false;
  auto cornerInSource = TransformPoint(*correction.context, Direction::WorldToPixel,
                                       correction.sourceDescriptor, circle->centre);
  if (!cornerInSource)
    return false;

  const Point2d pixels = SizeOf(*correction.destination);
  const Point2d sourcePixels = SizeOf(*correction.source);
  const double k = 1 / std::sqrt(pixels.x * pixels.x + pixels.y * pixels.y);
  const Point2d limit = sourcePixels - kHalfPixel;
  const auto hasSource = [&](Point2d p) { return p.x > 0 && p.x < limit.x && p.y > 0 && p.y < limit.y; };

  std::vector<Point2d> samples, probes;
  double fitting = 0;
  double tooLarge = circle->radius;
  for (int pass = 0; pass < kMaximumSearchPasses; ++pass) {
    const double halfDiagonal = (fitting + tooLarge) * 0.5;
    const Point2d corner{circle->centre.x - halfDiagonal * k * pixels.x,
                         circle->centre.y - halfDiagonal * k * pixels.y};
    const double pixelSize = (circle->centre.x - corner.x) * 2.0 / std::max(pixels.x - 1, 1.0);
    SetDescriptorSimilarity(corrected, {corner, pixelSize, pixelSize});

    // Rows as far apart as the columns would leave a taller destination's last rows without a source.
    const double height = std::max(halfDiagonal * 2.0 * k * pixels.y, (pixels.y - 1) * pixelSize);
    SampleRectangleBorder(*correction.source, corner,
                          {halfDiagonal * 2.0 * k * pixels.x / sourcePixels.x, height / sourcePixels.y},
                          samples);
    if (!EverySampleHasSource(correction, samples, probes, hasSource)) {
      tooLarge = halfDiagonal;
      continue;
    }
    fitting = halfDiagonal;
    const Point2d move = samples.front() - *cornerInSource;
    cornerInSource = samples.front();
    if (std::abs(move.x) + std::abs(move.y) <= kSettledCornerMove)
      break;
  }
  return true;
}

// The geometry is the user's, on the context or on the destination. Through the warp maps the source only
// has to show some world; a source of constant pixel size shows it everywhere.
bool SetUserGeometry(const ImageCorrection& correction, ImageCalibrationDescriptor& corrected) {
  const CCalibrationContext& context = *correction.context;
  if (correction.mode == CorrectionMode::UserDefined)
    SetDescriptorSimilarity(corrected, {context.userOffset, context.userScale.x, context.userScale.y});
  const auto converts = [&](Point2d corner) { return SourcePixelToWorld(correction, corner).has_value(); };
  return correction.sourceDescriptor->constantPixelSize ||
         std::ranges::any_of(OuterCornersOf(*correction.source), converts);
}

// False when the mode finds no geometry.
bool SetModeGeometry(const ImageCorrection& correction, ImageCalibrationDescriptor& corrected) {
  switch (correction.mode) {
    case CorrectionMode::FitWhole: return SetFitWholeGeometry(correction, corrected);
    case CorrectionMode::FitInside:
      return correction.sourceDescriptor->constantPixelSize ? SetFitInsideGeometry(correction, corrected)
                                                            : SetFitInsideWarpGeometry(correction, corrected);
    case CorrectionMode::UserDefined:
    case CorrectionMode::UseDestination: return SetUserGeometry(correction, corrected);
  }
  return false;
}

bool IsFinite(const PlanarTransform2x3& m) {
  return IsFinite(Point3d{m.m00, m.m01, m.m02}) && IsFinite(Point3d{m.m10, m.m11, m.m12});
}

// A pixel size of 0 shows in the inverse.
bool HasFiniteGeometry(const ImageCalibrationDescriptor& descriptor) {
  return !descriptor.constantPixelSize ||
         (IsFinite(descriptor.planarTransform) && IsFinite(descriptor.inversePlanarTransform));
}

}  // namespace

bool ComputeCorrectedGeometry(const ImageCorrection& correction, ImageCalibrationDescriptor& corrected) {
  if (HasFiniteGeometry(*correction.sourceDescriptor) && SetModeGeometry(correction, corrected) &&
      HasFiniteGeometry(corrected))
    return true;
  return Refuse(nullptr, ErrorCode::CalibrationError,
                u"The position and the pixel size of the corrected image could not be determined.");
}

PlanarSimilarity GeometryOf(const ImageCalibrationDescriptor& descriptor) {
  return {{descriptor.offsetX, descriptor.offsetY}, descriptor.scaleX, descriptor.scaleY, descriptor.angle};
}

}  // namespace qvl::cal
