// What is computed for one node of a corner lattice. The tasks only read, so they may run side by side.
// An empty optional means "not yet": the node has too few neighbours, and waits for a later pass.
#pragma once

#include <optional>

#include "grid/chessboard/corner_lattice.h"
#include "grid/chessboard/corner_refiner.h"

namespace qvl::cal::grid {

// The steps at a node, from those direct neighbours that are at least as trusted as it is.
std::optional<CornerAxes> EstimateLocalAxes(const CornerLattice& lattice, LatticeKey key);

// The sub-pixel position; a missing point when there is no corner to converge on.
std::optional<Point2d> RefineCornersTask(const CornerLattice& lattice, CornerRefiner& refiner,
                                         LatticeKey key);

// CornerPattern::Score for the colours that are expected at this node; -1 when they are not there.
std::optional<double> ScoreChessboardCorners(const CornerLattice& lattice, LatticeKey key);

// The node's score over the best of its eight neighbours'.
std::optional<double> CompareNeighbourScoresTask(const CornerLattice& lattice, LatticeKey key);

// A position that has not been tried yet, from the confirmed nodes around.
std::optional<Point2d> PredictOpenCornersTask(const CornerLattice& lattice, LatticeKey key);

}  // namespace qvl::cal::grid
