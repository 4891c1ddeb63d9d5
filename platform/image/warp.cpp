/*
 * Resamples images through a matrix or a pair of maps. WarpRuns drives both warps: it readies the
 * source, splits the destination into short runs across threads, gets the source positions of a
 * run from a callback, and resamples every band with them. GenerateWarpMaps uses the same runs and
 * projection to store positions instead, and WarpFromRectangle derives a matrix from four corners.
 */
#include "platform/image/warp.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/buffer.h"
#include "platform/core/buffer_copy.h"
#include "platform/image/warp_project.h"
#include "platform/image/warp_resample.h"
#include "platform/tasks/tasks.h"

namespace qvl::image {
namespace {

using core::ImageBufferInfo;
using core::SampleType;

// Positions are worked out this many at a time, so that they stay in the nearest cache for every band.
constexpr int64_t kRunLength = 1024;
constexpr int64_t kPixelsPerTask = int64_t{1} << 16;

// Holds the positions of one run. It starts uninitialised, so only the first `count` entries mean
// anything, and only after the callback has filled them.
struct PositionScratch {
  alignas(64) std::array<int32_t, kRunLength> x;
  alignas(64) std::array<int32_t, kRunLength> y;
};

// Calls visit(x, y, count) for runs of at most kRunLength pixels that cover the buffer, on several threads.
template <typename Visitor>
void ForEachRun(const ImageBufferInfo& buffer, const Visitor& visit) {
  // A width of 1920 gives 34 rows per task. The lower limit of one row matters once a row is wider
  // than kPixelsPerTask.
  const int64_t rowsPerTask = std::max<int64_t>(kPixelsPerTask / buffer.width, 1);
  tasks::ParallelFor(buffer.height, rowsPerTask, [&](int64_t firstRow, int64_t endRow) {
    for (int64_t y = firstRow; y < endRow; ++y) {
      for (int64_t x = 0; x < buffer.width; x += kRunLength)
        visit(x, y, std::min(kRunLength, buffer.width - x));
    }
  });
}

// The argument passed to visit carries only a type; its value is unused. Anything other than Int16
// is handled as 32-bit.
template <typename Visitor>
void VisitMapType(const ImageBufferInfo& map, const Visitor& visit) {
  if (map.type == SampleType::Int16)
    visit(int16_t{});
  else
    visit(int32_t{});
}

// The source in the destination's format, and apart from it: as it is, or else copied into `storage`.
ImageBufferInfo PrepareSource(const ImageBufferInfo& source, const ImageBufferInfo& destination,
                              std::vector<std::byte>& storage) {
  // An overlapping source has to be copied even if the types match, because tasks would otherwise
  // read pixels that have already been overwritten.
  if (source.type == destination.type && !core::Overlap(source, destination))
    return source;
  // The copy is packed without gaps and leaves out source bands that the destination has no room
  // for. At 100 x 50 with 3 bands of 16 bits it takes 30000 bytes.
  ImageBufferInfo copy{.width = source.width,
                       .height = source.height,
                       .bands = std::min(source.bands, destination.bands),
                       .type = destination.type,
                       .pitch = source.width,
                       .bandPitch = source.width * source.height};
  storage.resize(copy.bandPitch * copy.bands * core::BytesPerSample(copy.type));
  copy.data = storage.data();
  core::CopyBuffer(source, copy);
  return copy;
}

// positionsOf(x, y, count, scratch) gives the PositionRun of a run of destination pixels.
template <typename Positions>
void WarpRuns(const ImageBufferInfo& original, const ImageBufferInfo& destination, Resampling resampling,
              const Positions& positionsOf) {
  // Owns the pixels that `source` may point to, so it has to live until the last run is done.
  std::vector<std::byte> storage;
  const ImageBufferInfo source = PrepareSource(original, destination, storage);
  if (source.type == SampleType::Binary && resampling.interpolation == Interpolation::Bicubic)
    resampling.interpolation = Interpolation::Bilinear;  // An overshoot could round to 2.

  ForEachRun(destination, [&](int64_t x, int64_t y, int64_t count) {
    // Local to the run, so that no two threads share it.
    PositionScratch scratch;
    const PositionRun run = positionsOf(x, y, count, scratch);
    core::VisitSampleType(source.type, [&]<class Sample>(Sample) {
      for (int64_t band = 0; band < destination.bands; ++band) {
        // Destination bands past the last source band repeat that band, so a grey source fills all
        // three bands of a colour destination.
        const SourcePlane<Sample> plane{source.Row<Sample>(0, std::min(band, source.bands - 1)), source.pitch,
                                        source.width, source.height};
        Resample(plane, run, resampling, destination.Row<Sample>(y, band) + x);
      }
    });
  });
  core::MarkWritten(destination);
}

// The matrix along the run that starts at (x, y), for positions in units of 1 / scale.
RunProjection ProjectionFrom(const WarpMatrix& m, int64_t x, int64_t y, double scale, bool roundsToNearest) {
  const auto along = [&](int row, double factor) {
    // The start is computed afresh from x and y for each run, so it does not depend on how rows
    // are divided among tasks.
    const double first = m[3 * row] * static_cast<double>(x) + m[3 * row + 1] * static_cast<double>(y);
    return LinearFunction{(first + m[3 * row + 2]) * factor, m[3 * row] * factor};
  };
  // Only the u and v rows are scaled. Scaling w too would cancel out in u / w and v / w.
  return {along(0, scale), along(1, scale), along(2, 1), roundsToNearest};
}

template <typename Element>
void RescalePositions(const Element* map, int64_t count, int64_t fractionalBits, int32_t* positions) {
  using Limits = std::numeric_limits<int32_t>;
  const int64_t extraBits = kPositionBits - fractionalBits;
  // A 16-bit coordinate shifted up by these few bits still fits 32 bits, so this loop needs
  // neither 64-bit steps nor clamping.
  if (sizeof(Element) < sizeof(int32_t) && extraBits >= 0) {
    for (int64_t i = 0; i < count; ++i)
      positions[i] = map[i] == kNoSource<Element> ? kNoSource<int32_t> : int32_t{map[i]} << extraBits;
    return;
  }
  for (int64_t i = 0; i < count; ++i) {
    // Shifting up before shifting down, in 64 bits, keeps the fraction until the end. A map value
    // of 24 with 3 fractional bits becomes 3 whole pixels.
    const int64_t position = (int64_t{map[i]} << kPositionBits) >> fractionalBits;
    // The upper limit stops one short of the maximum, which means "no position"; a far-off
    // position must remain a position for Border::Replicate to work.
    positions[i] =
        map[i] == kNoSource<Element>
            ? kNoSource<int32_t>
            : static_cast<int32_t>(std::clamp<int64_t>(position, Limits::min(), Limits::max() - 1));
  }
}

// Twice the signed area of the triangle that the two vectors span; zero when they are parallel.
double Cross(WarpPoint a, WarpPoint b) { return a.x * b.y - a.y * b.x; }
WarpPoint operator-(WarpPoint a, WarpPoint b) { return {a.x - b.x, a.y - b.y}; }

}  // namespace

void Warp(const ImageBufferInfo& source, const ImageBufferInfo& destination, const WarpMatrix& matrix,
          Resampling resampling) {
  WarpRuns(source, destination, resampling,
           [&](int64_t x, int64_t y, int64_t count, PositionScratch& scratch) {
             ProjectRun(ProjectionFrom(matrix, x, y, kWholePixel, /*roundsToNearest=*/true), count,
                        scratch.x.data(), scratch.y.data());
             return PositionRun{scratch.x.data(), scratch.y.data(), count};
           });
}

void Warp(const ImageBufferInfo& source, const ImageBufferInfo& destination, const ImageBufferInfo& mapX,
          const ImageBufferInfo& mapY, int64_t fractionalBits, Resampling resampling) {
  WarpRuns(source, destination, resampling,
           [&](int64_t x, int64_t y, int64_t count, PositionScratch& scratch) {
             // Maps already in the resampler's format are used in place, without passing through
             // the scratch arrays.
             if (mapX.type == SampleType::Int32 && fractionalBits == kPositionBits)
               return PositionRun{mapX.Row<int32_t>(y) + x, mapY.Row<int32_t>(y) + x, count};
             // The type of mapX decides how both maps are read, so mapY has to share it.
             VisitMapType(mapX, [&]<class Element>(Element) {
               RescalePositions(mapX.Row<Element>(y) + x, count, fractionalBits, scratch.x.data());
               RescalePositions(mapY.Row<Element>(y) + x, count, fractionalBits, scratch.y.data());
             });
             return PositionRun{scratch.x.data(), scratch.y.data(), count};
           });
}

void GenerateWarpMaps(const WarpMatrix& matrix, const ImageBufferInfo& mapX, const ImageBufferInfo& mapY,
                      int64_t fractionalBits) {
  const double scale = std::ldexp(1.0, static_cast<int>(fractionalBits));
  VisitMapType(mapX, [&]<class Element>(Element) {
    // The runs cover mapX and write the same places in mapY, which therefore needs the same size.
    ForEachRun(mapX, [&](int64_t x, int64_t y, int64_t count) {
      ProjectRun(ProjectionFrom(matrix, x, y, scale, /*roundsToNearest=*/false), count,
                 mapX.Row<Element>(y) + x, mapY.Row<Element>(y) + x);
    });
  });
  core::MarkWritten(mapX);
  core::MarkWritten(mapY);
}

std::optional<WarpMatrix> WarpFromRectangle(WarpPoint topLeft, WarpPoint bottomRight,
                                            const std::array<WarpPoint, 4>& corners) {
  // On the unit square, w = g s + h t + 1. It is positive at all four corners when they are convex.
  const auto& [p0, p1, p2, p3] = corners;
  // Zero for a parallelogram; g and h are then zero as well and the warp is affine.
  const WarpPoint skew = (p0 - p1) - (p3 - p2);
  const double determinant = Cross(p1 - p2, p3 - p2);
  const double g = Cross(skew, p3 - p2) / determinant;
  const double h = Cross(p1 - p2, skew) / determinant;
  // At the corners w is 1, 1 + g, 1 + h and 1 + g + h. The negated form also rejects NaN, which a
  // zero determinant can produce.
  if (!(g > -1 && h > -1 && g + h > -1))
    return std::nullopt;

  // The columns belong to s, t and the constant. At s = 1, t = 0 the first row gives p1.x * (g +
  // 1) and w is g + 1, which yields p1.x.
  const std::array<std::array<double, 3>, 3> fromSquare = {{
      {p1.x * (g + 1) - p0.x, p3.x * (h + 1) - p0.x, p0.x},
      {p1.y * (g + 1) - p0.y, p3.y * (h + 1) - p0.y, p0.y},
      {g, h, 1},
  }};
  const WarpPoint size = bottomRight - topLeft;
  WarpMatrix matrix;
  // Substitutes s = (x - left) / width and t = (y - top) / height. If the corners are those of the
  // rectangle (10, 20) to (110, 70) itself, the first row 100, 0, 10 becomes 1, 0, 0.
  for (size_t row = 0; row < fromSquare.size(); ++row) {
    const double perX = fromSquare[row][0] / size.x;
    const double perY = fromSquare[row][1] / size.y;
    matrix[3 * row] = static_cast<float>(perX);
    matrix[3 * row + 1] = static_cast<float>(perY);
    matrix[3 * row + 2] = static_cast<float>(fromSquare[row][2] - perX * topLeft.x - perY * topLeft.y);
  }
  // Catches a rectangle without width or height, whose divisions by zero give infinities or NaN,
  // and elements too large for float.
  if (!std::all_of(matrix.begin(), matrix.end(), [](float element) { return std::isfinite(element); }))
    return std::nullopt;
  return matrix;
}

}  // namespace qvl::image
