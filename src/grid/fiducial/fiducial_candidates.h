#pragma once

#include <cstdint>

#include "foundation/table.h"
#include "foundation/table2d.h"

namespace qvl::cal::grid {

inline constexpr int64_t kShortestBlockSide = 2;
inline constexpr int64_t kLongestBlockSide = 3;

// A block of squares that may hold the fiducial. Its sides are counted in lattice steps.
struct FiducialCandidate {
  int64_t firstColumn = 0;
  int64_t firstRow = 0;
  int64_t width = 0;
  int64_t height = 0;
  float cost = 0;
};

// The blocks whose four corners are present and whose inner points are all missing, in the order in which to
// try them: small ones before large, and central ones before those further out.
CTable1D<FiducialCandidate> ListFiducialCandidates(const PointTable2D& lattice);

}  // namespace qvl::cal::grid
