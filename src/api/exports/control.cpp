// QcalControlInt64 and QcalControlDouble.
#include <array>

#include "api/context/fixturing_offset.h"
#include "api/exports/parameter_checks.h"
#include "api/operations/context_parameters.h"

namespace qvl::cal {
namespace {

struct ControlCall {
  static constexpr ExportedFunction kFunction = kQcalControl;
  QVL_ID id;
  int64_t type;
  double value;

  auto Objects() const { return std::array{Object<kObjectsWithParameters>(id)}; }

  // Q_NO_CONTROL fails the first test, so the call ends quietly with no report.
  bool Check(core::Call* call) const {
    return type != Q_NO_CONTROL && CheckNotDefaultCalibration(call, id) &&
           ValidateParameter(call, ResolveCalibrationContext(id), {type, ParameterMode::CheckControl, value});
  }

  void Run(core::Call* call) const {
    // An offset has no calibration to resolve, so it is tried first and skips the tests below.
    if (CFixturingOffset* const offset = GetFixturingOffsetById(id)) {
      SetFixturingOffsetParameter(*offset, type, value);
    } else {
      const ResolvedCalibration object = ResolveCalibrationContext(id);
      // The direct road does not go through Check, so Q_NO_CONTROL is tested again here.
      if (type == Q_NO_CONTROL || !CheckNotDeprecated(call, type) || !CheckHasCalibration(call, object))
        return;
      RouteContextParameter(object, ParameterRequest::Setting(type, value));
    }
    AnnounceChange(id);
  }
};

}  // namespace
}  // namespace qvl::cal

using namespace qvl::cal;

void QcalControlDouble(QVL_ID id, int64_t controlType, double value) {
  Invoke(ControlCall{id, controlType, value});
  NotifyContextChanged(id);
}

void QcalControlInt64(QVL_ID id, int64_t controlType, int64_t value) {
  // Going through the double version also sends its notification. A double holds whole numbers
  // exactly up to 2^53, so 9007199254740993 arrives as 9007199254740992.
  QcalControlDouble(id, controlType, static_cast<double>(value));
}

void QcalControlUnpack(QvlCallRecord* record) { Unpack<ControlCall>(record); }
