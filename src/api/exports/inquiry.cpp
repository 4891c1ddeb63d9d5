// QcalInquire and QcalInquireSingle.
#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "api/context/finite_answers.h"
#include "api/context/fixturing_offset.h"
#include "api/exports/inquire_type.h"
#include "api/exports/parameter_checks.h"
#include "api/exports/registration.h"
#include "api/operations/context_parameters.h"

namespace qvl::cal {
namespace {

// Stays 0 when the object has no context, or when the request leaves the count unwritten.
int64_t CountOf(const ResolvedCalibration& object, int64_t countType, int64_t recordIndex) {
  double count = 0;
  if (object.context)
    RouteContextParameter(object, ParameterRequest::Inquiry(countType, count), recordIndex);
  return static_cast<int64_t>(count);
}

// How many numbers or characters the user variable receives for a type of a record.
int64_t GetInquireSingleElementCount(const ResolvedCalibration& object, const InquireType& type,
                                     int64_t recordIndex) {
  // Q_NARROW_TEXT is taken off text types only, so a unit name has the same capacity with or
  // without it. A number's type is compared as it stands. The point coordinates have as many
  // elements as the record has points.
  switch (type.IsText() ? type.parameter & ~Q_NARROW_TEXT : type.parameter) {
    case Q_RECORD_UNIT_NAME: return kUnitNameCapacity;
    case Q_RECORD_FIDUCIAL_TEXT: return kFiducialTextCapacity;
    case Q_RECORD_FIDUCIAL_OUTLINE: return GridParameters::kFiducialValueCount;
    case Q_RECORD_PIXEL_X:
    case Q_RECORD_PIXEL_Y:
    case Q_RECORD_WORLD_X:
    case Q_RECORD_WORLD_Y:
    case Q_RECORD_WORLD_Z: return CountOf(object, Q_RECORD_POINT_COUNT, recordIndex);
    default: return 1;
  }
}

// The same for any type.
int64_t GetInquireElementCount(const ResolvedCalibration& object, const InquireType& type) {
  // The name comes first because the function below would count it as 1, like any type it does not
  // list.
  if (type.IsName())
    return CountOf(object, Q_CONTEXT_NAME_LENGTH, kLastRecord);
  if (type.parameter == Q_PLANAR_TRANSFORM || type.parameter == Q_INVERSE_PLANAR_TRANSFORM)
    return std::ssize(ElementsOf({}));
  return GetInquireSingleElementCount(object, type, kLastRecord);
}

// What the two functions share: a type, and the variable that receives the answer.
struct Inquiry {
  InquireType type;
  void* userVariable;

  bool CheckDataType(core::Call* call, bool known) const {
    return known || RefuseParameter(call, u"Pointer type not supported.");
  }

  // Text is not converted to a data type and has no default to ask for, so either flag is refused.
  // InquireCall lets names past this check.
  bool CheckTextHasNoFlags(core::Call* call) const {
    return !type.IsText() || !type.HasFlags() ||
           RefuseParameter(call, u"This InquireType does not support any combination flag.");
  }

  // A single number is also the return value, so it needs no variable, while 12 coordinates do.
  // Text is never returned, so even one character needs a variable.
  bool CheckUserVariable(core::Call* call, int64_t elementCount) const {
    return userVariable || elementCount <= (type.IsText() ? 0 : 1) ||
           RefuseParameter(call, u"When inquiring an array, the output pointer UserVarPtr cannot be Q_NULL.");
  }

  // Every number answered goes through here.
  int64_t Deliver(std::vector<double> values) const {
    // Runs before both the conversion and the return value, so the two agree on what replaces a
    // number that is not finite.
    std::ranges::transform(values, values.begin(), FiniteOrUnconvertible);
    if (userVariable)
      ConvertInquireResult(values, type.dataType, userVariable);
    // Only a lone value can be returned. An array, or the empty list left by a text inquiry,
    // returns 0.
    return values.size() == 1 ? SaturateToInteger(values[0]) : 0;
  }

  int64_t Deliver(double value) const { return Deliver(std::vector{value}); }

  // Text is written by the context straight into the user variable, so the values stay empty and
  // Deliver has nothing to convert. Numbers are collected as doubles first and converted there.
  int64_t AskContext(const ResolvedCalibration& object, int64_t recordIndex, int64_t elementCount) const {
    ParameterRequest request = {
        type.parameter, type.wantsDefault ? ParameterMode::InquireDefault : ParameterMode::InquireCurrent};
    std::vector<double> values;
    if (type.IsText())
      request.text = userVariable;
    else
      values.resize(elementCount);
    // The request only views the vector, so this must follow the resize, which may move the
    // elements. Elements that the context leaves unwritten stay 0.
    request.results = values;
    RouteContextParameter(object, request, recordIndex);
    return Deliver(std::move(values));
  }
};

// The answer to a type that describes the object, unless it is its context's to give. A display designates
// its image's calibration: it tells the model of a constant pixel size, but has no pixel size of its own.
std::optional<double> DescribeObject(const ResolvedCalibration& object, int64_t type) {
  const ImageCalibrationDescriptor* const descriptor = object.descriptor;
  const bool constant = descriptor && descriptor->constantPixelSize;
  const bool ownConstant = constant && object.objectType != core::ObjectType::Display;
  // Chooses among three cases: a constant pixel size gives the fixed answer, a context gives an
  // empty optional so that the context is asked, and an object with neither gives 0.
  const auto ofModel = [&](double ifConstant) {
    return constant ? ifConstant : object.context ? std::optional<double>() : 0.0;
  };
  switch (type) {
    case Q_OWNING_CALIBRATION: return static_cast<double>(object.calibrationId);
    case Q_HAS_CONSTANT_PIXEL_SIZE: return ownConstant;
    // ownConstant is true only with a descriptor, so it must stay in front of the reads through
    // the pointer, here and in the next case.
    case Q_HAS_Z_REFERENCE: return ownConstant && descriptor->zReference != kNotSet;
    case Q_HAS_UPRIGHT_SQUARE_PIXELS:
      return ownConstant && descriptor->scaleX == descriptor->scaleY && descriptor->angle == 0;
    case Q_MODEL_MODE: return ofModel(Q_UNIFORM_TRANSFORMATION);
    case Q_MODEL_KIND: return ofModel(Q_PLANAR_MODEL);
    default: return std::nullopt;
  }
}

// Answers from the first source that fits: a fixturing offset, then the description of the object,
// then the calibration context.
struct InquireCall : Inquiry {
  static constexpr ExportedFunction kFunction = kQcalInquire;
  QVL_ID id;

  auto Objects() const { return std::array{Object<kObjectsWithParameters>(id)}; }

  bool Check(core::Call* call) const {
    const ResolvedCalibration object = ResolveCalibrationContext(id);
    // Finding out the element count may itself ask the context, for a name's length or a record's
    // points. ValidateParameter comes last and decides whether the type suits this object.
    return CheckDataType(call, type.HasKnownDataType()) && (type.IsName() || CheckTextHasNoFlags(call)) &&
           CheckUserVariable(call, GetInquireElementCount(object, type)) &&
           ValidateParameter(call, object, {type.parameter, ParameterMode::CheckInquiry});
  }

  int64_t Run(core::Call* call) const {
    if (const CFixturingOffset* const offset = GetFixturingOffsetById(id))
      return type.IsText() ? 0 : Deliver(GetFixturingOffsetParameter(*offset, type.parameter));

    ResolvedCalibration object = ResolveCalibrationContext(id);
    // Comes before the check for a calibration, so that an object without one can still be
    // described: an uncalibrated image answers 0 to Q_HAS_CONSTANT_PIXEL_SIZE.
    if (const std::optional<double> value = DescribeObject(object, type.parameter))
      return Deliver(*value);
    // Must follow DescribeObject, which needs the descriptor to tell a display's model.
    if (object.objectType == core::ObjectType::Display)
      object.descriptor = nullptr;  // The context answers for it, not an image's own calibration.
    // Check makes these tests as well, but AskContext depends on there being a context, so they
    // are repeated here.
    if (!CheckNotDeprecated(call, type.parameter) || !CheckHasCalibration(call, object))
      return 0;
    return AskContext(object, kLastRecord, GetInquireElementCount(object, type));
  }
};

// Asks about one record, chosen by index, of a robotics context. Unlike QcalInquire, it refuses
// Q_AS_ID.
struct InquireSingleCall : Inquiry {
  static constexpr ExportedFunction kFunction = kQcalInquireSingle;
  QVL_ID id;
  int64_t index;

  auto Objects() const { return std::array{Object<ObjectKinds::Context>(id)}; }

  // The index counts from 0 within the active records: with 5 of them, 4 is the last that passes.
  bool CheckIndex(core::Call* call, const CCalibrationContext& context) const {
    return (index >= 0 && index < std::ssize(*context.activeRecords)) ||
           RefuseParameter(call, u"Invalid index.");
  }

  bool Check(core::Call* call) const {
    const ResolvedCalibration object = ResolveCalibrationContext(id);
    if (!CheckNotDefaultCalibration(call, id) ||
        !CheckDataType(call, type.HasKnownDataType() && type.dataType != Q_AS_ID) ||
        !CheckTextHasNoFlags(call) ||
        !CheckUserVariable(call, GetInquireSingleElementCount(object, type, index)))
      return false;
    if (object.context->model->GetMode() != CalibrationMode::Robotics)
      return RefuseParameter(call, u"Invalid calibration mode.");
    const ParameterRequest request = {type.parameter, ParameterMode::CheckInquiry};
    // Only a type that the context does not handle is refused here; the index is tested first
    // because the request is routed to that record.
    return CheckIndex(call, *object.context) &&
           (RouteContextParameter(object, request, index) != ParameterResult::NotHandled ||
            RefuseParameter(call, u"Invalid inquire type."));
  }

  // The default calibration is turned away before anything is resolved. The index is tested again
  // because the record it names is about to be read.
  int64_t Run(core::Call* call) const {
    if (id == Q_DEFAULT_UNIFORM_CALIBRATION || !CheckObjects(call, *this))
      return 0;
    const ResolvedCalibration object = ResolveCalibrationContext(id);
    if (!CheckIndex(call, *object.context))
      return 0;
    return AskContext(object, index, GetInquireSingleElementCount(object, type, index));
  }
};

}  // namespace

// Both roads run the same InquireCall. forceRecord picks Road::Record in place of leaving the
// choice to the core; QcalInquire passes false.
int64_t InquireForCore(QVL_ID id, int64_t inquireType, void* userVariable, bool forceRecord) {
  return Invoke(InquireCall{{InquireType(inquireType), userVariable}, id},
                forceRecord ? Road::Record : Road::CoreDecides);
}

}  // namespace qvl::cal

using namespace qvl::cal;

int64_t QcalInquire(QVL_ID id, int64_t inquireType, void* userVarPtr) {
  return InquireForCore(id, inquireType, userVarPtr, false);
}

void QcalInquireUnpack(QvlCallRecord* record) { Unpack<InquireCall>(record); }

int64_t QcalInquireSingle(QVL_ID context, int64_t index, int64_t inquireType, void* userVarPtr) {
  return Invoke(InquireSingleCall{{InquireType(inquireType), userVarPtr}, context, index});
}

void QcalInquireSingleUnpack(QvlCallRecord* record) { Unpack<InquireSingleCall>(record); }
