#pragma once

namespace qvl::cal {

// How a numerical routine ended. These routines report no errors themselves.
enum class NumericStatus {
  Done = 0,
  Refused = 1,        // The output is one of the inputs, or there are fewer equations than unknowns.
  NoConvergence = 2,  // Also the outcome of input that is not finite, or too degenerate to work on.
  Singular = 6,
  NotPositiveDefinite = 10,
};

}  // namespace qvl::cal
