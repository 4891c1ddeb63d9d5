/*
 * Reads locations out of the results and contexts of the sibling modules: model finder, pattern
 * matching, metrology and 3D reconstruction. Each reader obtains the module's binding, asks for a
 * count or a label to check the caller's index, and only then reads the values. Model finder and
 * metrology results are requested in the units of the calibration, whereas pattern matching
 * positions are read in pixels and converted by CarryToWorld. Apart from a missing module,
 * failures inside a sibling's function are not tested here; ComputeFixtureLocation and
 * GetAlignmentPose look for them afterwards.
 */
#include "api/operations/sibling_locations.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "api/context/resolve.h"
#include "foundation/bindings/location_bindings.h"
#include "foundation/bindings/reconstruction_binding.h"
#include "foundation/error_report.h"
#include "transform/points/point_list.h"

namespace qvl::cal {
namespace {

// The sibling modules' own constants; see docs/sibling-modules.md.

constexpr int64_t kGeneralResults = 0x20000000;  // in place of an index
// Takes the place of a model index when the question concerns the context, such as its number of
// models.
constexpr int64_t kWholeContext = 0x8000000;
constexpr int64_t kModelCount = 0x800000012E;
constexpr int64_t kPositionX = 0x3400;
constexpr int64_t kPositionY = 0x4400;
constexpr int64_t kAngle = 0x800;
// Pattern occurrences are requested in pixels, because CarryToWorld converts them afterwards.
// Asking in calibrated units as well would convert them twice.
constexpr int64_t kPixelUnits = 0x1000;
constexpr int64_t kUnitsOfCalibration = 0x515;

namespace finder {
constexpr int64_t kOccurrenceCount = 0x80000003F1;
constexpr int64_t kModelX = 0x8F;
constexpr int64_t kModelY = 0x91;
constexpr int64_t kModelAngle = 0x92;
}  // namespace finder

namespace pattern {
constexpr core::ObjectType kSingleModelType{0x20080001};
constexpr int64_t kModelX = 6;
constexpr int64_t kModelY = 7;
constexpr int64_t kSearchesAngles = 0x80;

// From this version on, every occurrence has an angle.
constexpr int64_t kAnglesSinceMajor = 10;
constexpr int64_t kAnglesSinceMinor = 20;
}  // namespace pattern

namespace metrology {
constexpr int64_t kFeatureCount = 0x80000003EA;
constexpr int64_t kFeatureType = 0x8000000387;
constexpr int64_t kFeatureStatus = 0x8000008002;
// Added to a feature's index to form its label: index 3 becomes 0x2000003.
constexpr int64_t kLabelByIndex = 0x2000000;
constexpr int64_t kFrameFeature = 0x83;
constexpr int64_t kPassed = 2;
}  // namespace metrology

namespace alignment {
constexpr int64_t kHasMatrix = 0x40800000079E;
constexpr int64_t kHasMatrices = 0x40800100079E;
constexpr int64_t kMatrixCount = 0x8000000765;
constexpr int64_t kMatrix = 0x79E;
constexpr int64_t kMatrices = 0x100079E;
}  // namespace alignment

constexpr std::u16string_view kNoPatternMatching = u"Unable to load the pattern matching module.";
constexpr std::u16string_view kNoModelFinder = u"Unable to load the model finder module.";

// Calls a sibling's function that answers through its last argument.
template <class Answer, class Function, class... Arguments>
Answer Ask(Function function, Arguments... arguments) {
  // Starts at zero, so a function that fails without writing gives 0, which as a count makes
  // CheckIndex refuse every index. Answer has to be the type that the function writes for the
  // question asked, since the function is handed only its address.
  Answer answer{};
  function(arguments..., &answer);
  return answer;
}

std::optional<int64_t> CheckIndex(core::Call* call, double index, int64_t count) {
  if (index >= 0 && index < static_cast<double>(count) && index == std::floor(index))
    return static_cast<int64_t>(index);
  return RefuseValue(call, ErrorCode::InvalidParameter, u"This index is not available.");
}

// Converts a position and angle from pixels with the calibration of the given object, or returns
// them unchanged when it has none.
FixtureLocation CarryToWorld(FixtureLocation pixel, QVL_ID calibrated) {
  const ResolvedCalibration object = ResolveCalibrationContext(calibrated);
  if (object.context == nullptr)
    return pixel;
  // The angle travels with its point, because the conversion may turn directions as well as move
  // positions. The one triple is both input and output.
  std::array triple = {pixel.position.x, pixel.position.y, pixel.angle};
  TransformPointList2d(*object.context, Q_FROM_PIXELS + Q_POINT_ANGLE_TRIPLES, object.descriptor, 1,
                       triple.data(), nullptr, triple.data(), nullptr);
  return {{triple[0], triple[1]}, triple[2]};
}

std::optional<int64_t> FindFrameLabel(core::Call* call, const MetrologyBinding& module, QVL_ID result,
                                      double index) {
  using namespace metrology;
  // The global frame is its own label and needs neither an index check nor the checks on type and
  // status.
  if (index == Q_GLOBAL_FRAME)
    return Q_GLOBAL_FRAME;
  const auto ask = [&](int64_t label, int64_t type) {
    return Ask<int64_t>(module.QmetGetResult, result, label, type);
  };
  const std::optional feature = CheckIndex(call, index, ask(kGeneralResults, kFeatureCount));
  if (!feature)
    return std::nullopt;
  const int64_t label = *feature + kLabelByIndex;
  // The type is asked before the status, so another kind of feature is refused as such whether or
  // not it passed.
  if (ask(label, kFeatureType) != kFrameFeature)
    return RefuseValue(call, ErrorCode::InvalidParameter,
                       u"The only feature type supported is Q_LOCAL_FRAME or Q_GLOBAL_FRAME.");
  if (ask(label, kFeatureStatus) != kPassed)
    return RefuseValue(call, ErrorCode::InvalidParameter,
                       u"Only the frames with a pass status can be used to fixture.");
  return label;
}

}  // namespace

std::optional<FixtureLocation> ReadModelFinderOccurrence(core::Call* call, QVL_ID result, double index) {
  const ModelFinderBinding* const module = EnsureModelFinderBinding();
  if (module == nullptr)
    return RefuseValue(call, ErrorCode::InternalError, kNoModelFinder);
  // The index is checked against the number of occurrences before it is used to ask for any of
  // them.
  const std::optional occurrence = CheckIndex(
      call, index, Ask<int64_t>(module->QmodGetResult, result, kGeneralResults, finder::kOccurrenceCount));
  if (!occurrence)
    return std::nullopt;
  const auto read = [&](int64_t type) {
    return Ask<double>(module->QmodGetResultOutputUnits, result, *occurrence, type, kUnitsOfCalibration);
  };
  return FixtureLocation{{read(kPositionX), read(kPositionY)}, read(kAngle)};
}

std::optional<FixtureLocation> ReadModelFinderModel(core::Call* call, QVL_ID context, double index) {
  const ModelFinderBinding* const module = EnsureModelFinderBinding();
  if (module == nullptr)
    return RefuseValue(call, ErrorCode::InternalError, kNoModelFinder);
  const std::optional model =
      CheckIndex(call, index, Ask<int64_t>(module->QmodInquire, context, kWholeContext, kModelCount));
  if (!model)
    return std::nullopt;
  const auto read = [&](int64_t type) { return Ask<double>(module->QmodInquire, context, *model, type); };
  return FixtureLocation{{read(finder::kModelX), read(finder::kModelY)}, read(finder::kModelAngle)};
}

std::optional<FixtureLocation> ReadPatternOccurrence(core::Call* call, QVL_ID result, double index) {
  const PatternMatchingBinding* const module = EnsurePatternMatchingBinding();
  if (module == nullptr)
    return RefuseValue(call, ErrorCode::InternalError, kNoPatternMatching);
  const int64_t count = module->QpatGetNumber(result, nullptr);
  // Precedes the allocation, so that the buffer below is made only for a count of at least one.
  const std::optional occurrence = CheckIndex(call, index, count);
  if (!occurrence)
    return std::nullopt;

  // The module writes a value for every occurrence at once, so the buffer must hold all of them
  // even though one is wanted. Each read overwrites it and returns its value by copy, which lets
  // the three reads share it.
  std::vector<double> values(count);
  const auto read = [&](int64_t type) {
    module->QpatGetResultOutputUnits(result, type, kPixelUnits, values.data());
    return values[*occurrence];
  };
  // An older module is asked whether angles were searched at all; if they were not, the angle is 0
  // and none is requested. The version test comes first and spares a newer module the question.
  const bool hasAngles =
      CheckSiblingModuleVersion(*module, pattern::kAnglesSinceMajor, pattern::kAnglesSinceMinor) ||
      module->QpatInquire(result, pattern::kSearchesAngles, nullptr) == Q_ENABLE;
  return CarryToWorld({{read(kPositionX), read(kPositionY)}, hasAngles ? read(kAngle) : 0}, result);
}

std::optional<FixtureLocation> ReadPatternModel(core::Call* call, QVL_ID source, double index, QVL_ID image) {
  const PatternMatchingBinding* const module = EnsurePatternMatchingBinding();
  if (module == nullptr)
    return RefuseValue(call, ErrorCode::InternalError, kNoPatternMatching);

  // A source of this type holds one model, so there is no index to choose and anything but the
  // default is refused. It is read through QpatInquire, which keeps it usable with a module that
  // lacks QpatInquireNew.
  if (core::GetObjectType(source) == pattern::kSingleModelType) {
    if (index != kDefaultValue)
      return RefuseValue(call, ErrorCode::InvalidParameter, u"Invalid Param2.");
    const auto read = [&](int64_t type) { return Ask<double>(module->QpatInquire, source, type); };
    // The angle is left out and so starts at 0 in pixels. CarryToWorld may still turn it when the
    // image is calibrated.
    return CarryToWorld({{read(pattern::kModelX), read(pattern::kModelY)}}, image);
  }

  // This entry may be absent from the loaded module, so it has to be tested before the first call
  // through it.
  if (module->QpatInquireNew == nullptr)
    return RefuseValue(call, ErrorCode::InternalError,
                       u"The pattern matching module is too old: it lacks QpatInquireNew().");
  const std::optional model =
      CheckIndex(call, index, Ask<int64_t>(module->QpatInquireNew, source, kWholeContext, kModelCount));
  if (!model)
    return std::nullopt;
  const auto read = [&](int64_t type) { return Ask<double>(module->QpatInquireNew, source, *model, type); };
  return CarryToWorld({{read(pattern::kModelX), read(pattern::kModelY)}}, image);
}

std::optional<FixtureLocation> ReadMetrologyFrame(core::Call* call, QVL_ID result, double index) {
  const MetrologyBinding* const module = EnsureMetrologyBinding();
  if (module == nullptr)
    return RefuseValue(call, ErrorCode::InternalError, u"Unable to load the metrology module.");
  const std::optional label = FindFrameLabel(call, *module, result, index);
  if (!label)
    return std::nullopt;
  const auto read = [&](int64_t type) {
    // Unlike the model finder's function, this one takes a further argument between the units and
    // the answer, passed as Q_NULL.
    return Ask<double>(module->QmetGetResultOutputUnits, result, *label, type, kUnitsOfCalibration, Q_NULL);
  };
  return FixtureLocation{{read(kPositionX), read(kPositionY)}, read(kAngle)};
}

std::optional<Matrix4x4> ReadAlignment(core::Call* call, QVL_ID result, double index) {
  using namespace alignment;
  const ReconstructionBinding* const module = Require3dmapBinding(call);
  if (module == nullptr)
    return std::nullopt;
  const bool single = index == kDefaultValue;
  // The question depends on the form of the request: the default index asks for the single matrix,
  // any other for the list. Asking first means that an empty result is reported, not read as a
  // matrix of zeros.
  if (Ask<int64_t>(module->Q3dmapGetResult, result, Q_DEFAULT, single ? kHasMatrix : kHasMatrices) == 0)
    return RefuseValue(call, ErrorCode::ParameterError, u"No result available.");
  if (single)
    return Ask<Matrix4x4>(module->Q3dmapGetResult, result, Q_DEFAULT, kMatrix);

  const auto count = Ask<int64_t>(module->Q3dmapGetResult, result, Q_DEFAULT, kMatrixCount);
  const std::optional chosen = CheckIndex(call, std::floor(index), count);
  if (!chosen)
    return std::nullopt;
  // The list is delivered whole into consecutive matrices, so the buffer is sized by the count,
  // which CheckIndex has shown to be at least one.
  std::vector<Matrix4x4> matrices(count);
  module->Q3dmapGetResult(result, Q_DEFAULT, kMatrices, matrices.data());
  return matrices[*chosen];
}

}  // namespace qvl::cal
