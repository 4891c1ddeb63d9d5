// Locations that the family's other modules hold. Each function gives nothing after a report; an index is the
// caller's parameter, not yet checked.
#pragma once

#include <optional>

#include "api/operations/fixture_location.h"

namespace qvl::cal {

std::optional<FixtureLocation> ReadModelFinderOccurrence(core::Call* call, QVL_ID result, double index);
std::optional<FixtureLocation> ReadModelFinderModel(core::Call* call, QVL_ID context, double index);

// Pattern matching answers in pixels. They are carried to the world by the result's calibration, or by that
// of the image, where there is one.
std::optional<FixtureLocation> ReadPatternOccurrence(core::Call* call, QVL_ID result, double index);
std::optional<FixtureLocation> ReadPatternModel(core::Call* call, QVL_ID source, double index, QVL_ID image);

// The index may be Q_GLOBAL_FRAME.
std::optional<FixtureLocation> ReadMetrologyFrame(core::Call* call, QVL_ID result, double index);

// Q_DEFAULT asks for the result's single alignment.
std::optional<Matrix4x4> ReadAlignment(core::Call* call, QVL_ID result, double index);

}  // namespace qvl::cal
