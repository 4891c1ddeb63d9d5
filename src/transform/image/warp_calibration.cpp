/*
 * Calibrates a destination context from a warp of a calibrated image. Each entry point lays a grid
 * over the sampled region of the destination and sends it through its own warp, which yields a
 * source pixel or nothing. The shared ending turns those source pixels into world points with the
 * source context, thins them when the destination's model is a mesh, and fits the destination
 * context to what is left. Samples without a result are dropped after each stage, so later stages
 * see only complete pairs.
 */
#include "transform/image/warp_calibration.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <vector>

#include "api/context/point_list_run.h"
#include "foundation/error_report.h"
#include "models/mesh/triangle_mesh.h"
#include "numeric/scalar.h"
#include "numeric/vector.h"
#include "platform/core/buffer_copy.h"
#include "platform/image/warp.h"
#include "transform/points/point_list.h"
#include "transform/points/transform_job.h"

namespace qvl::cal {
namespace {

// A mesh cannot tell points apart that are closer than a step of its quantisation, here with a margin.
double SmallestMeshSpacing(double extent) { return extent * (1 / kQuantisationSteps) * 1.001; }

// Projected coordinates of this magnitude or more are treated as having no source pixel.
constexpr double kLargestProjectedCoordinate = 1e8;

// The destination's model decides, not the source's, since it is the one fitted to the samples.
bool FitsMesh(const WarpCalibrationJob& job) {
  return job.destinationContext->model->GetMode() == CalibrationMode::LinearInterpolation;
}

struct SamplingGrid {
  std::vector<double> columns;  // their x in destination pixels
  std::vector<double> rows;     // their y
  double minimumSpacing = 0;
};

struct SamplingGridSize {
  int64_t columns = 0;
  int64_t rows = 0;
  double minimumSpacing = 0;
};

// From the first sample to the last.
Point2d SampledLength(const WarpCalibrationJob& job) { return job.size - Point2d{1, 1}; }

// None when there is no room for two.
int64_t SamplesAlong(double length, int64_t wanted, double minimumSpacing) {
  // Counts positions, not gaps, hence the 1. A length of 639 with a spacing of 100 has room for
  // trunc(6.39) + 1 = 7, so 10 wanted samples become 7 and 5 stay 5. A spacing of 0 sets no limit
  // of its own beyond the overall maximum.
  const double room = minimumSpacing > 0 ? std::trunc(length / minimumSpacing) + 1 : kMaximumWarpSamples;
  return length > 0 && room >= 2 ? static_cast<int64_t>(std::min(room, static_cast<double>(wanted))) : 0;
}

// What the caller asked for, less the samples that a mesh could not tell apart.
SamplingGridSize SizeWarpSamplingGrid(const WarpCalibrationJob& job) {
  const Point2d length = SampledLength(job);
  const Point2d last = job.offset + length;
  // One extent covers both axes: from the smaller of the two first coordinates to the larger of
  // the two last ones. The same spacing then serves columns and rows.
  const double extent = std::max(last.x, last.y) - std::min(job.offset.x, job.offset.y);
  const double spacing = FitsMesh(job) ? SmallestMeshSpacing(extent) : 0;
  return {SamplesAlong(length.x, job.columns, spacing), SamplesAlong(length.y, job.rows, spacing), spacing};
}

// Each position is the one before plus a step, so the last comes out at first + length up to rounding.
std::vector<double> SpreadEvenly(double first, double length, int64_t count) {
  // Here count is 0 or at least 2, given at least 2 wanted samples, so the divisor is not 0. A
  // length of 639 in 4 samples steps by 213, through 0, 213, 426 and 639. A count of 0 gives an
  // empty list.
  const double step = length / static_cast<double>(count - 1);
  std::vector<double> positions(count);
  double position = first;
  for (double& each : positions) {
    each = position;
    position += step;
  }
  return positions;
}

SamplingGrid FillWarpSamplingGrid(const WarpCalibrationJob& job, const SamplingGridSize& size) {
  const Point2d length = SampledLength(job);
  return {SpreadEvenly(job.offset.x, length.x, size.columns), SpreadEvenly(job.offset.y, length.y, size.rows),
          size.minimumSpacing};
}

SamplingGrid PrepareWarpSampling(const WarpCalibrationJob& job) {
  return FillWarpSamplingGrid(job, SizeWarpSamplingGrid(job));
}

// Rounds to whole elements of the table, and drops the positions that leave it or then crowd each other.
void SnapGridToLut(std::vector<double>& positions, int64_t tableSize, double minimumSpacing) {
  // Expects ascending positions, as each is compared only with the last one kept. With a minimum
  // spacing of 1.5, the positions 0, 1.5 and 3 round to 0, 2 and 3, and 3 is dropped for being
  // only 1 from 2. The floor of 1 removes duplicates when no spacing is set.
  std::vector<double> kept;
  for (const double position : positions) {
    const double element = RoundHalfUp(position);
    if (element >= 0 && element < static_cast<double>(tableSize) &&
        (kept.empty() || element - kept.back() >= std::max(minimumSpacing, 1.0)))
      kept.push_back(element);
  }
  positions = std::move(kept);
}

// The other side of each destination pixel is first a source pixel, and then its world point.
struct Samples {
  std::vector<double> pixelX, pixelY;
  std::vector<double> otherX, otherY;

  int64_t size() const { return std::ssize(pixelX); }

  void Add(Point2d pixel, Point2d other) {
    pixelX.push_back(pixel.x);
    pixelY.push_back(pixel.y);
    otherX.push_back(other.x);
    otherY.push_back(other.y);
  }

  void Move(int64_t from, int64_t to) {
    for (std::vector<double>* values : {&pixelX, &pixelY, &otherX, &otherY})
      (*values)[to] = (*values)[from];
  }

  void Resize(int64_t count) {
    for (std::vector<double>* values : {&pixelX, &pixelY, &otherX, &otherY})
      values->resize(count);
  }
};

// Each dropped sample makes room for the last one that is kept, so the order of the samples changes.
Samples CompactValidSamples(Samples samples, std::vector<bool> keep) {
  // Everything from end on is discarded. With keep = {yes, no, yes, no}, i = 1 finds the hole, the
  // inner loop skips sample 3, and sample 2 moves into slot 1, leaving 2 samples. If nothing is
  // kept beyond the hole, end falls to i and the loop stops.
  int64_t end = samples.size();
  for (int64_t i = 0; i < end; ++i) {
    if (keep[i])
      continue;
    while (end > i + 1 && !keep[end - 1])
      --end;
    if (--end > i) {
      samples.Move(end, i);
      keep[i] = true;
    }
  }
  samples.Resize(end);
  return samples;
}

// warp(destination pixel) gives the optional source pixel.
template <typename Warp>
Samples WarpSamples(const SamplingGrid& grid, Warp warp) {
  // A sample is added even when the warp gives nothing, with a placeholder for its other side, so
  // that keep and the samples share their indices until the compaction.
  Samples samples;
  std::vector<bool> keep;
  for (const double y : grid.rows) {
    for (const double x : grid.columns) {
      const std::optional<Point2d> warped = warp(Point2d{x, y});
      keep.push_back(warped.has_value());
      samples.Add({x, y}, keep.back() ? *warped : Point2d{kUnconvertible, kUnconvertible});
    }
  }
  return CompactValidSamples(std::move(samples), std::move(keep));
}

Samples TransformWarpSamples(const WarpCalibrationJob& job, Samples samples) {
  std::optional<ImageCalibrationDescriptor> storage;
  const ImageCalibrationDescriptor& descriptor =
      DescriptorForModel(*job.sourceContext, *job.sourceDescriptor, storage);
  // Converts in place: the source pixels in otherX and otherY are overwritten by world points,
  // while the destination pixels stay as they are. If the whole run fails, an empty set is
  // returned.
  TransformJob toWorld{.source = {job.sourceContext, &descriptor, CoordinateSystemValue::Pixel},
                       .destination = {job.sourceContext, &descriptor, CoordinateSystemValue::Relative},
                       .rejectBehind = true,
                       .rejectOutside = true};
  double* const x = samples.otherX.data();
  double* const y = samples.otherY.data();
  if (!TransformPointsDispatch(toWorld, samples.size(), x, y, nullptr, x, y, nullptr))
    return {};
  std::vector<bool> keep(samples.size());
  for (int64_t i = 0; i < samples.size(); ++i)
    keep[i] = x[i] != kUnconvertible;
  return CompactValidSamples(std::move(samples), std::move(keep));
}

// Drops both points of every pair that a mesh could not tell apart.
Samples RemoveCloseWorldPoints(const Samples& samples) {
  const std::vector<double>& x = samples.otherX;
  const std::vector<double>& y = samples.otherY;
  if (x.empty())
    return {};
  const auto rangeX = std::ranges::minmax(x);
  const auto rangeY = std::ranges::minmax(y);
  const double extent = std::max(rangeX.max, rangeY.max) - std::min(rangeX.min, rangeY.min);
  // All coordinates are equal, so the points coincide and none can be told from another.
  if (extent == 0)
    return {};

  const double tolerance = SmallestMeshSpacing(extent);
  std::vector<size_t> byX(x.size());
  std::iota(byX.begin(), byX.end(), 0);
  // Sorting indices by x lets the inner loop stop at the first point too far away in x, rather
  // than compare every pair. The flags are stored by original index, so the samples themselves
  // stay in place.
  std::sort(byX.begin(), byX.end(), LessAt(x));
  std::vector<bool> apart(x.size(), true);
  for (auto a = byX.begin(); a != byX.end(); ++a) {
    // Dropped points still count against their neighbours. With equal y and a tolerance of 1,
    // points at x = 0, 0.8 and 1.6 all go, although the outer two are far enough apart.
    for (auto b = a + 1; b != byX.end() && x[*b] - x[*a] <= tolerance; ++b) {
      if (std::abs(y[*b] - y[*a]) < tolerance)
        apart[*a] = apart[*b] = false;
    }
  }
  return CompactValidSamples(samples, std::move(apart));
}

bool FitWarpCalibration(CCalibrationContext& context, const Samples& samples) {
  // With too few points the fit is not run, so the status is set by hand; otherwise the result
  // below would be read from whatever status the context had before.
  if (context.model->HasEnoughPoints(samples.size(), RunOperation::FullCalibration, /*nonPlanar=*/false))
    CalibrateFromPointList(context,
                           {.pixelX = samples.pixelX.data(),
                            .pixelY = samples.pixelY.data(),
                            .worldX = samples.otherX.data(),
                            .worldY = samples.otherY.data(),
                            .count = samples.size()},
                           RunOperation::Default);
  else
    context.model->status = CalibrationStatus::NumericalFailure;
  return context.model->status == CalibrationStatus::Calibrated;
}

bool FinishWarpCalibration(const WarpCalibrationJob& job, Samples warped) {
  Samples samples = TransformWarpSamples(job, std::move(warped));
  // The grid's spacing only kept the destination pixels apart. The warp and the source's
  // calibration may still bring world points together, which can be judged only once they are
  // known.
  if (FitsMesh(job))
    samples = RemoveCloseWorldPoints(samples);
  return FitWarpCalibration(*job.destinationContext, samples) ||
         Refuse(nullptr, ErrorCode::CalibrationError,
                u"No calibration could be fitted to the warped points.");
}

std::optional<Point2d> Project(const Matrix3x3& matrix, DenominatorSign sign, Point2d pixel) {
  const Point3d p = ApplyMatrix3x3(matrix, {pixel.x, pixel.y, 1});
  // An affine matrix has a denominator of 1 everywhere, so neither the sign nor the coordinate
  // limit is applied to it.
  if (MatrixRow(matrix, 2) == Point3d{0, 0, 1})
    return Point2d{p.x, p.y};
  // Any matches neither side, so it excludes nothing here.
  const bool wrongSide = sign == (p.z > 0 ? DenominatorSign::Negative : DenominatorSign::Positive);
  // Comparing before dividing also covers a denominator of 0, for which no magnitude is below the
  // limit. The negated test refuses NaN too. For p = (10, 20, 2) the result is (5, 10).
  const double largest = std::abs(p.z) * kLargestProjectedCoordinate;
  if (wrongSide || !(std::abs(p.x) < largest && std::abs(p.y) < largest))
    return std::nullopt;
  return Point2d{p.x, p.y} / p.z;
}

template <typename Element>
std::optional<Point2d> ReadWarpLut(const core::ImageBufferInfo& tableX, const core::ImageBufferInfo& tableY,
                                   int fractionalBits, Point2d pixel) {
  // The pixel has to lie inside the tables, as nothing is checked here. Snapping the grid ensures
  // that, and makes the coordinates whole, so the casts lose nothing.
  const auto column = static_cast<int64_t>(pixel.x);
  const auto row = static_cast<int64_t>(pixel.y);
  const Element x = tableX.Row<Element>(row)[column];
  const Element y = tableY.Row<Element>(row)[column];
  if (x == image::kNoSource<Element> || y == image::kNoSource<Element>)
    return std::nullopt;
  // The entries are fixed point: with 5 fractional bits, a stored 80 is 80 / 32 = 2.5 source
  // pixels.
  return Point2d{std::ldexp(x, -fractionalBits), std::ldexp(y, -fractionalBits)};
}

}  // namespace

bool WarpCalibrationIdentity(const WarpCalibrationJob& job) {
  return FinishWarpCalibration(job,
                               WarpSamples(PrepareWarpSampling(job), [](Point2d pixel) { return pixel; }));
}

bool WarpCalibrationFromPolynomial(const WarpCalibrationJob& job, const core::ImageBufferInfo& coefficients,
                                   DenominatorSign sign) {
  // Coefficients of 2 rows leave the last row at 0, 0, 1, which Project takes as affine.
  Matrix3x3 matrix = {0, 0, 0, 0, 0, 0, 0, 0, 1};
  core::ReadValues(coefficients, matrix);
  const auto warp = [&](Point2d pixel) { return Project(matrix, sign, pixel); };
  return FinishWarpCalibration(job, WarpSamples(PrepareWarpSampling(job), warp));
}

bool WarpCalibrationFromLut(const WarpCalibrationJob& job, const core::ImageBufferInfo& tableX,
                            const core::ImageBufferInfo& tableY, int fractionalBits) {
  SamplingGrid grid = PrepareWarpSampling(job);
  // Both tables are read at the same element, so the size of the X table stands for the two.
  SnapGridToLut(grid.columns, tableX.width, grid.minimumSpacing);
  SnapGridToLut(grid.rows, tableX.height, grid.minimumSpacing);
  // The element type is chosen once from the X table and used for both, which is why they must
  // share a type.
  const auto read = tableX.type == core::SampleType::Int16 ? ReadWarpLut<int16_t> : ReadWarpLut<int32_t>;
  const auto warp = [&](Point2d pixel) { return read(tableX, tableY, fractionalBits, pixel); };
  return FinishWarpCalibration(job, WarpSamples(grid, warp));
}

}  // namespace qvl::cal
