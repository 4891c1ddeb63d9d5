// QcalFixtureDouble.

#include <array>

#include "api/exports/calibrated_objects.h"
#include "api/operations/fixturing.h"
#include "foundation/bindings/reconstruction_binding.h"

namespace qvl::cal {
namespace {

// The two flags that choose between moving and learning; the remaining bits of the operation say
// how to move.
constexpr int64_t kOperationBits = Q_MOVE_RELATIVE | Q_LEARN_OFFSET;

struct FixtureCall {
  static constexpr ExportedFunction kFunction = kQcalFixture;
  static constexpr bool kAnnouncesFirstUse = true;
  QVL_ID destination;
  QVL_ID offset;
  int64_t operation;
  LocationRequest location;

  // Compares under the whole mask, so an operation with both flags is neither a move nor a learn,
  // and CheckTargets refuses it.
  bool Moves() const { return (operation & kOperationBits) == Q_MOVE_RELATIVE; }
  bool Learns() const { return (operation & kOperationBits) == Q_LEARN_OFFSET; }
  int64_t MovePart() const { return operation & ~kOperationBits; }

  // Q_DEFAULT as the source is no object of its own: in a move it stands for the destination,
  // which is already the first entry. The image is taken from the location only for a pattern
  // model.
  auto Objects() const {
    using enum ObjectKinds;
    const bool hasImage = location.type == LocationType::PatternModel;
    return std::array{OptionalObject<kCalibratedObjects | ReconstructionResult>(destination),
                      OptionalObject<FixturingOffset>(offset),
                      OptionalObject<Any>(location.source == Q_DEFAULT ? Q_NULL : location.source),
                      OptionalObject<Any>(hasImage ? PatternModelImage(location) : Q_NULL)};
  }

  bool Check(core::Call* call) const {
    if (!CheckTargets(call))
      return false;
    if (KindOfObject(location.source) == ObjectKinds::ReconstructionContext &&
        !Validate3dReconstructionContext(call, location.source))
      return false;
    if (MovePart() > Q_FIXTURE_SHIFT_AND_TURN)
      return RefuseParameter(call, u"Invalid operation type.");
    return location.type != LocationType::PatternModel || CheckPatternModelImage(call, location);
  }

  // A move needs a destination and may go without an offset; learning needs an offset to write to
  // and no destination.
  bool CheckTargets(core::Call* call) const {
    if (!CheckNotDefaultCalibration(call, destination))
      return false;
    if (Moves() && destination == Q_NULL)
      return RefuseParameter(call, u"DstContextCalOrImageBufId cannot be Q_NULL with Q_MOVE_RELATIVE.");
    if (Learns() && destination != Q_NULL)
      return RefuseParameter(call, u"DstContextCalOrImageBufId should be Q_NULL with Q_LEARN_OFFSET.");
    if (Learns() && offset == Q_NULL)
      return RefuseParameter(call, u"FixturingOffsetCalId cannot be Q_NULL with Q_LEARN_OFFSET.");
    return Moves() || Learns() || RefuseParameter(call, u"Invalid operation type.");
  }

  // Repeats the object and target checks because the code below relies on them: learning
  // dereferences the offset, which must not be Q_NULL.
  void Run(core::Call* call) const {
    if (!CheckObjects(call, *this) || !CheckTargets(call))
      return;
    LocationRequest request = location;
    request.translationOnly = MovePart() == Q_FIXTURE_SHIFT;
    if (Learns()) {
      if (LearnFixturingOffset(call, *GetFixturingOffsetById(offset), request))
        AnnounceChange(offset);
      return;
    }
    // Comes after the learning branch, where the destination is Q_NULL and could not serve as a
    // source.
    if (request.source == Q_DEFAULT)
      request.source = destination;
    // The offset goes in as a pointer, since a move may have none. The change is announced only if
    // the move succeeded.
    if (MoveRelativeSystem(call, destination, GetFixturingOffsetById(offset), request))
      AnnounceChange(destination);
  }
};

}  // namespace
}  // namespace qvl::cal

using namespace qvl::cal;

void QcalFixtureDouble(QVL_ID destination, QVL_ID offset, int64_t operation, int64_t locationType,
                       QVL_ID source, double param1, double param2, double param3, double param4) {
  Invoke(FixtureCall{destination,
                     offset,
                     operation,
                     {LocationType{locationType}, source, {param1, param2, param3, param4}}});
  // The outcome of Invoke is not looked at, so this also follows a refused call, and a learning
  // one, whose destination is Q_NULL.
  NotifyContextChanged(destination);
}

void QcalFixtureUnpack(QvlCallRecord* record) { Unpack<FixtureCall>(record); }
