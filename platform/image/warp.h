// Geometric resampling. A warp runs backwards: it names, for each destination pixel, the source position
// that the pixel shows. Pixel centres lie at integers, so a source of width W spans -0.5 <= x < W - 0.5.
#pragma once

#include <qvl/qvl.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace qvl::core {
struct ImageBufferInfo;
}

namespace qvl::image {

enum class Interpolation { Nearest, Bilinear, Bicubic };

// What a destination pixel becomes when it has no source.
enum class Border {
  Clear,      // zero
  Keep,       // it stays as it was
  Replicate,  // the nearest source pixel; zero when there is no position at all
};

struct Resampling {
  Interpolation interpolation = Interpolation::Bilinear;
  Border border = Border::Clear;
};

// Row-major. (u, v, w) = M (x, y, 1) gives the source position (u / w, v / w); there is none unless w > 0.
using WarpMatrix = std::array<float, 9>;

inline constexpr WarpMatrix kIdentityWarp = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// A warp map is a one-band buffer of signed 16- or 32-bit source coordinates, multiplied by
// 2^fractionalBits and truncated toward zero. This value in either map of a pair means "no position".
template <typename Element>
inline constexpr Element kNoSource = std::numeric_limits<Element>::max();

// Both warps take any sample types and band counts, converting as a buffer copy does, and allow source and
// destination to overlap. Positions are resolved to 1/1024 pixel. Between buffers of one type that do not
// overlap they allocate nothing.
QVL_API void Warp(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination,
                  const WarpMatrix& matrix, Resampling resampling = {});

// The maps are of one type, and at least as large as the destination. They have 0 to 31 fractional bits.
QVL_API void Warp(const core::ImageBufferInfo& source, const core::ImageBufferInfo& destination,
                  const core::ImageBufferInfo& mapX, const core::ImageBufferInfo& mapY,
                  int64_t fractionalBits, Resampling resampling = {});

// Fills two maps of one type and size from a matrix. A position that does not fit becomes kNoSource in both.
QVL_API void GenerateWarpMaps(const WarpMatrix& matrix, const core::ImageBufferInfo& mapX,
                              const core::ImageBufferInfo& mapY, int64_t fractionalBits);

struct WarpPoint {
  double x = 0;
  double y = 0;
};

// The perspective warp that shows a source quadrilateral in a destination rectangle. The corners are those
// that the rectangle's top left, top right, bottom right and bottom left show. There is no such warp unless
// the quadrilateral is convex and the rectangle has an area.
QVL_API std::optional<WarpMatrix> WarpFromRectangle(WarpPoint topLeft, WarpPoint bottomRight,
                                                    const std::array<WarpPoint, 4>& corners);

}  // namespace qvl::image
