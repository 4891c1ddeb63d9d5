// QcalSetCoordinateSystem, QcalGetCoordinateSystem and QcalRelativeOrigin.
#include "api/operations/coordinate_systems.h"

#include <algorithm>
#include <array>
#include <span>

#include "api/exports/calibrated_objects.h"
#include "foundation/bindings/reconstruction_binding.h"
#include "foundation/measure.h"
#include "numeric/rotation_factory.h"
#include "platform/core/buffer.h"

namespace qvl::cal {
namespace {

using enum CoordinateSystemValue;

// The low byte of a transform type is the form, an index into kPoseForms; the bits above it are
// flags.
constexpr int64_t kFormMask = 0xFF;
constexpr int64_t kCombinationFlags = Q_REPLACE_POSE | Q_MOVE_POSE | Q_DO_NOT_MODIFY_CORRECTED_INFO;

// What a form of pose needs.
struct PoseForm {
  // How many of the four parameters the form uses, counted from the first; the rest must be left
  // absent.
  size_t valueCount;
  int64_t matrixSize;  // 0 for no matrix
  bool canSet = true;
  bool canGet = true;
};

// By TransformationType.
constexpr std::array<PoseForm, kTransformationTypeCount> kPoseForms = {{
    {0, 4},               // 4 x 4 matrix
    {3, 0},               // translation
    {4, 0},               // axis and angle
    {4, 0},               // quaternion
    {3, 0},               // Euler YXZ
    {0, 3},               // 3 x 3 matrix
    {0, 0, true, false},  // identity
    {1, 0, true, false},  // about x
    {1, 0, true, false},  // about y
    {1, 0, true, false},  // about z
    {3, 0},               // Euler XYZ
    {3, 0},               // Euler XZY
    {3, 0},               // Euler YZX
    {3, 0},               // Euler ZXY
    {3, 0},               // Euler ZYX
    {1, 0, false, true},  // keeps the plane
}};

// The range is tested before the table is read, so a form that passes here is a valid index for
// the callers. `use` picks the direction: form 6, the identity, passes with canSet but not with
// canGet, and form 15 the other way round.
bool CheckForm(core::Call* call, int64_t form, bool PoseForm::*use) {
  return (form >= 0 && form < kTransformationTypeCount && kPoseForms[form].*use) ||
         RefuseParameter(call, u"Invalid pose expression (InquireType).");
}

// A form without a matrix insists on Q_NULL; the others need a square floating-point array of
// exactly their size. Run calls this too, so the matrix is tested on both roads before it is read
// or written.
bool CheckMatrix(core::Call* call, const PoseForm& form, QVL_ID matrixId) {
  if (form.matrixSize == 0) {
    return matrixId == Q_NULL ||
           RefuseParameter(call, u"A MatrixId is not needed for this call, and a valid QVL_ID was given.");
  }
  if (matrixId == Q_NULL)
    return RefuseParameter(call, u"A MatrixId is required for this call, and Q_NULL was given.");
  const core::ImageBufferInfo* const matrix = core::FindBuffer(matrixId);
  if (!matrix || matrix->kind != core::ObjectType::Array)
    return RefuseParameter(call, u"The given MatrixId is not a Q_ARRAY.");
  if (matrix->width != form.matrixSize || matrix->height != form.matrixSize) {
    return RefuseParameter(call, form.matrixSize == 3 ? u"The given MatrixId should have a size of 3x3."
                                                      : u"The given MatrixId should have a size of 4x4.");
  }
  return matrix->type == core::SampleType::Float32 || matrix->type == core::SampleType::Float64 ||
         RefuseParameter(call, u"The given MatrixId's type should be 32+Q_FLOAT.");
}

// The form's parameters must be given, and the others must not.
template <class T>
bool CheckParameters(core::Call* call, const PoseForm& form, const std::array<T, 4>& parameters, T absent,
                     std::u16string_view usedMessage, std::u16string_view unusedMessage) {
  // For a rotation about x, valueCount is 1, so the first parameter must be given and the other
  // three must be absent. For the matrix forms it is 0: the first span is empty and passes, and
  // all four must be absent.
  const auto isAbsent = [&](T parameter) { return parameter == absent; };
  if (std::ranges::any_of(std::span(parameters).first(form.valueCount), isAbsent))
    return RefuseParameter(call, usedMessage);
  return std::ranges::all_of(std::span(parameters).subspan(form.valueCount), isAbsent) ||
         RefuseParameter(call, unusedMessage);
}

// Whether objects of the kind have such a system.
bool CheckSystem(core::Call* call, ObjectKinds kind, CoordinateSystemValue system) {
  // Every kind of object has the absolute system, so it passes before the kind is looked at.
  if (system == Absolute)
    return true;
  if (kind == ObjectKinds::ReconstructionContext) {
    return system == LaserLine ||
           RefuseParameter(
               call,
               u"Only Q_ABSOLUTE_COORDINATE_SYSTEM and Q_LASER_LINE_COORDINATE_SYSTEM are available on "
               u"this object type.");
  }
  if (kind == ObjectKinds::ReconstructionResult) {
    return system == Relative ||
           RefuseParameter(
               call,
               u"Only Q_ABSOLUTE_COORDINATE_SYSTEM and Q_RELATIVE_COORDINATE_SYSTEM are available on "
               u"this object type.");
  }
  // Contexts and the remaining kinds come here, and may name the systems that a context stores.
  return IsStoredSystem(system) || RefuseParameter(call, u"Invalid coordinate system.");
}

// Stricter than CheckSystem, which also lets a system serve as the reference. A context may move
// its stored systems, but an object that merely carries a calibration may move only its relative
// one.
bool CheckMovableSystem(core::Call* call, ObjectKinds kind, CoordinateSystemValue system) {
  if (kind != ObjectKinds::Context) {
    return system == Relative ||
           RefuseParameter(call, u"Only Q_RELATIVE_COORDINATE_SYSTEM can be changed on this object type.");
  }
  if (system == Absolute)
    return RefuseParameter(call, u"The absolute coordinate system cannot be modified.");
  return CheckSystem(call, kind, system);
}

// Some results of sibling modules keep the relative system that they were measured in.
bool CheckRelativeSystemIsFree(core::Call* call, core::ObjectType type) {
  // The match is on exact type codes, so a further type with a fixed system has to be added here.
  constexpr std::array<int64_t, 4> kFixedResultTypes = {0x24000004, 0x24000010, 0x28000004, 0x120000002};
  return std::ranges::count(kFixedResultTypes, static_cast<int64_t>(type)) == 0 ||
         RefuseParameter(call, u"Cannot change Q_RELATIVE_COORDINATE_SYSTEM for this object.");
}

// Has to pass before anything reads through object.context, which is empty for an object without a
// calibration.
bool CheckHasContext(core::Call* call, const ResolvedCalibration& object) {
  return object.context ||
         RefuseParameter(
             call,
             u"The Id passed should be either a calibration context or a QVL object associated to a calibration.");
}

// Only Q_DEFAULT is translated. Other codes are cast without a range test, and it is CheckSystem
// that turns down the unsuitable ones. The target gets no such default.
CoordinateSystemValue ReferenceSystem(int64_t code) {
  return code == Q_DEFAULT ? Absolute : static_cast<CoordinateSystemValue>(code);
}

// Moves one coordinate system relative to another. Check makes the full set of tests while
// checking is on; Run repeats those on the systems, the form and the matrix, because the direct
// road reaches it without Check and it indexes kPoseForms by the form.
struct SetCoordinateSystemCall {
  static constexpr ExportedFunction kFunction = kQcalSetCoordinateSystem;
  QVL_ID id;
  CoordinateSystemValue target;
  CoordinateSystemValue reference;
  int64_t transformType;
  QVL_ID matrix;
  std::array<double, 4> values;

  auto Objects() const {
    return std::array{Object<kCalibratedObjects | ObjectKinds::ReconstructionResult>(id),
                      OptionalObject<ObjectKinds::Any>(matrix)};
  }

  // For a type of 0x10A this gives 10, the Euler XYZ row. The mask also makes the result
  // non-negative, but only CheckForm proves that it lies inside the table.
  int64_t Form() const { return transformType & kFormMask; }
  // True if at least one bit of `flag` is set, which lets CheckFlags look for all unknown bits in
  // one test.
  bool Has(int64_t flag) const { return (transformType & flag) != 0; }
  bool IsReconstruction() const { return KindOfObject(id) == ObjectKinds::ReconstructionResult; }

  bool CheckSystemsAndForm(core::Call* call) const {
    const ObjectKinds kind = KindOfObject(id);
    return CheckMovableSystem(call, kind, target) && CheckSystem(call, kind, reference) &&
           CheckForm(call, Form(), &PoseForm::canSet);
  }

  // Replacing and moving exclude each other, and bits outside the form and the known flags are
  // refused. Giving neither is allowed and acts as a replacement, since Run looks only at
  // Q_MOVE_POSE.
  bool CheckFlags(core::Call* call) const {
    return (!(Has(Q_REPLACE_POSE) && Has(Q_MOVE_POSE)) && !Has(~(kFormMask | kCombinationFlags))) ||
           RefuseParameter(call, u"Invalid TransformType combination flags.");
  }

  bool Check(core::Call* call) const {
    const ResolvedCalibration object = ResolveCalibrationContext(id);
    // The order matters: CheckSystemsAndForm must pass before kPoseForms[Form()] is read for the
    // matrix and the values.
    if (!CheckNotDefaultCalibration(call, id) || !CheckRelativeSystemIsFree(call, object.objectType) ||
        !CheckSystemsAndForm(call) || !CheckFlags(call) || !CheckMatrix(call, kPoseForms[Form()], matrix) ||
        !CheckParameters(call, kPoseForms[Form()], values, kDefaultValue,
                         u"Used double in given parameters must not be Q_DEFAULT.",
                         u"Unused double in given parameters must be Q_DEFAULT."))
      return false;
    // A reconstruction result is settled before the context test, because Run changes it without
    // resolving a calibration context.
    if (IsReconstruction()) {
      return !Has(Q_DO_NOT_MODIFY_CORRECTED_INFO) ||
             RefuseParameter(
                 call,
                 u"Q_DO_NOT_MODIFY_CORRECTED_INFO cannot be used with 3d reconstruction result buffers.");
    }
    if (!CheckHasContext(call, object))
      return false;
    // While poses are being accumulated, the tool may be placed only relative to itself or to the
    // robot base. Tool relative to Absolute, for example, is refused in that state.
    const bool movesToolFreely = target == Tool && reference != Tool && reference != RobotBase;
    return !movesToolFreely || object.context->accumulateState != AccumulateState::Accumulating ||
           RefuseToolMoveWhileAccumulating(call);
  }

  // Turns the matrix or the values into a rigid pose by way of the form's rotation representation.
  // The pose is written before the last test, so a caller must not use it after a false return.
  bool ReadPose(core::Call* call, RigidPose& pose) const {
    const auto representation = CreateRotationRepresentation(static_cast<TransformationType>(Form()));
    representation->SetFromParameters(matrix, values);
    if (!representation->valid())
      return RefuseParameter(call, representation->message());
    RotationToPose(*representation, pose);
    // Only the values that the form uses are tested, as the unused ones normally hold Q_DEFAULT.
    // The translation is tested as well, which covers one that came from a matrix.
    const std::span used = std::span(values).first(kPoseForms[Form()].valueCount);
    return CheckInput(call, std::ranges::all_of(used, IsMeasure) && HoldsMeasures(pose.translation));
  }

  void Run(core::Call* call) const {
    if (!CheckSystemsAndForm(call) || !CheckMatrix(call, kPoseForms[Form()], matrix))
      return;
    // The pose stays empty until ReadPose fills it, so the change must not be applied before that.
    PoseChange change = {target, reference, {}, Has(Q_MOVE_POSE), Has(Q_DO_NOT_MODIFY_CORRECTED_INFO)};
    if (IsReconstruction()) {
      // This branch returns on its own and does not reach AnnounceChange.
      if (ReadPose(call, change.pose))
        Set3dReconstructionCoordinateSystem(call, id, change);
      return;
    }
    const ResolvedCalibration object = ResolveCalibrationContext(id);
    // Each step runs only if the one before it succeeded. CanSetContextCoordinateSystem sees the
    // change while its pose is still empty, so it can rule only on the rest, and a refusal there
    // spares reading the pose. The change is announced only after it has been made.
    if (CheckHasContext(call, object) && CanSetContextCoordinateSystem(call, object, change) &&
        ReadPose(call, change.pose) && SetContextCoordinateSystem(call, object, change))
      AnnounceChange(id);
  }
};

// Reads the pose of one system in another and writes it in the form asked for. The outputs are
// touched only in the last step of Run, so a refused call leaves the caller's variables as they
// were.
struct GetCoordinateSystemCall {
  static constexpr ExportedFunction kFunction = kQcalGetCoordinateSystem;
  static constexpr ObjectKinds kReconstructions =
      ObjectKinds::ReconstructionResult | ObjectKinds::ReconstructionContext;
  QVL_ID id;
  CoordinateSystemValue target;
  CoordinateSystemValue reference;
  // Unlike the setter's transform type, this is not masked: the whole value is the table index, so
  // it must not carry flags.
  int64_t form;
  QVL_ID matrix;
  // Null marks an output that the form does not use.
  std::array<double*, 4> outputs;

  auto Objects() const {
    return std::array{Object<kCalibratedObjects | kReconstructions>(id),
                      OptionalObject<ObjectKinds::Any>(matrix)};
  }

  // CheckForm comes before CheckMatrix because the latter's argument already reads the table at
  // `form`.
  bool CheckRequest(core::Call* call) const {
    const ObjectKinds kind = KindOfObject(id);
    return CheckSystem(call, kind, target) && CheckSystem(call, kind, reference) &&
           CheckForm(call, form, &PoseForm::canGet) && CheckMatrix(call, kPoseForms[form], matrix);
  }

  // CheckRequest also guards the table lookup in CheckParameters. The reconstruction context
  // itself is validated last, and only here, so only while checking is on.
  bool Check(core::Call* call) const {
    return CheckNotDefaultCalibration(call, id) && CheckRequest(call) &&
           CheckParameters<double*>(call, kPoseForms[form], outputs, nullptr,
                                    u"Used double pointers in given parameters must not be Q_NULL.",
                                    u"Unused double pointers in given parameters must be Q_NULL.") &&
           (KindOfObject(id) != ObjectKinds::ReconstructionContext ||
            Validate3dReconstructionContext(call, id));
  }

  // Both reconstruction kinds are answered from their own data, without a calibration context. For
  // the others a missing context gives no pose.
  std::optional<RigidPose> GetPose(core::Call* call) const {
    if (Includes(kReconstructions, KindOfObject(id)))
      return Get3dReconstructionCoordinateSystem(call, id, target, reference);
    const ResolvedCalibration object = ResolveCalibrationContext(id);
    return CheckHasContext(call, object) ? GetContextCoordinateSystem(call, object, target, reference)
                                         : std::nullopt;
  }

  void Run(core::Call* call) const {
    // An empty pose stands for a refused request as well as for a pose that could not be had;
    // either way nothing is written.
    const std::optional<RigidPose> pose = CheckRequest(call) ? GetPose(call) : std::nullopt;
    if (!pose)
      return;
    const auto representation = CreateRotationRepresentation(static_cast<TransformationType>(form));
    RotationFromPose(*representation, *pose);
    representation->GetParameters(matrix, outputs);
  }
};

// Places the relative system by a translation and one angle, for an object whose calibration
// context can be resolved.
struct RelativeOriginCall {
  static constexpr ExportedFunction kFunction = kQcalRelativeOrigin;
  QVL_ID id;
  Point3d translation;
  double angle;
  int64_t controlFlag;

  auto Objects() const { return std::array{Object<kCalibratedObjects>(id)}; }

  // What is left must equal one of the two modes exactly. Q_MOVE_POSE with
  // Q_DO_NOT_MODIFY_CORRECTED_INFO leaves Q_MOVE_POSE and passes; any further bit makes the
  // comparison fail.
  int64_t Combination() const { return controlFlag & ~Q_DO_NOT_MODIFY_CORRECTED_INFO; }

  bool CheckControlFlag(core::Call* call) const {
    return Combination() == Q_REPLACE_POSE || Combination() == Q_MOVE_POSE ||
           RefuseParameter(call, u"Invalid control flag.");
  }

  bool Check(core::Call* call) const {
    const ResolvedCalibration object = ResolveCalibrationContext(id);
    if (!CheckNotDefaultCalibration(call, id) || !CheckHasContext(call, object) || !CheckControlFlag(call))
      return false;
    // CheckHasContext has already passed here, so the context can be read. This test is made only
    // while checking is on.
    if (!object.context->model->calibrated) {
      return RefuseParameter(
          call,
          u"QcalRelativeOrigin() supported after successful call to QcalGrid / List / Uniform. In "
          u"3D, use QcalSetCoordinateSystem() instead.");
    }
    return CheckRelativeSystemIsFree(call, object.objectType);
  }

  void Run(core::Call* call) const {
    const ResolvedCalibration object = ResolveCalibrationContext(id);
    if (!CheckHasContext(call, object) || !CheckControlFlag(call))
      return;
    // Made on both roads: a height other than 0 needs a model that supports 3D.
    if (translation.z != 0 && !object.context->model->Supports3d()) {
      RefuseZCoordinate(call);
      return;
    }
    // The numbers are tested before the angle is converted, so the conversion does not see a value
    // that is no measure.
    if (!CheckInput(call, HoldsMeasures(translation) && IsMeasure(angle)))
      return;
    const TranslationAndAngle placement = {translation, ConvertAngleForImage(*object.context, angle)};
    // Both functions take the same arguments, so the mode only selects which one is called.
    const auto place = Combination() == Q_MOVE_POSE ? MoveRelativeOrigin : AssignRelativeOrigin;
    if (place(call, object, placement, (controlFlag & Q_DO_NOT_MODIFY_CORRECTED_INFO) != 0))
      AnnounceChange(id);
  }
};

}  // namespace
}  // namespace qvl::cal

using namespace qvl::cal;

void QcalSetCoordinateSystem(QVL_ID contextOrImage, int64_t target, int64_t reference, int64_t transformType,
                             QVL_ID matrix, double param1, double param2, double param3, double param4) {
  // The default is spelled out before the struct is built, so Form and Has find real form and flag
  // bits rather than those of Q_DEFAULT.
  Invoke(SetCoordinateSystemCall{contextOrImage,
                                 static_cast<CoordinateSystemValue>(target),
                                 ReferenceSystem(reference),
                                 transformType == Q_DEFAULT ? Q_IDENTITY + Q_REPLACE_POSE : transformType,
                                 matrix,
                                 {param1, param2, param3, param4}});
  // Sent from here and not from Run, so it goes out once whichever road the call took, even after
  // a refusal.
  NotifyContextChanged(contextOrImage);
}

void QcalSetCoordinateSystemUnpack(QvlCallRecord* record) { Unpack<SetCoordinateSystemCall>(record); }

void QcalGetCoordinateSystem(QVL_ID contextOrImage, int64_t target, int64_t reference, int64_t inquireType,
                             QVL_ID matrix, double* param1, double* param2, double* param3, double* param4) {
  Invoke(GetCoordinateSystemCall{contextOrImage,
                                 static_cast<CoordinateSystemValue>(target),
                                 ReferenceSystem(reference),
                                 inquireType,
                                 matrix,
                                 {param1, param2, param3, param4}});
}

void QcalGetCoordinateSystemUnpack(QvlCallRecord* record) { Unpack<GetCoordinateSystemCall>(record); }

void QcalRelativeOrigin(QVL_ID contextOrImage, double x, double y, double z, double angle,
                        int64_t controlFlag) {
  // A Z of Q_DEFAULT asks for no height, not for one of 268435456.
  Invoke(RelativeOriginCall{contextOrImage,
                            {x, y, z == kDefaultValue ? 0 : z},
                            angle,
                            controlFlag == Q_DEFAULT ? Q_REPLACE_POSE : controlFlag});
  NotifyContextChanged(contextOrImage);
}

void QcalRelativeOriginUnpack(QvlCallRecord* record) { Unpack<RelativeOriginCall>(record); }
