// QcalDraw.

#include <array>

#include "api/exports/calibrated_objects.h"
#include "foundation/setting_guard.h"
#include "platform/core/graphics/graphics.h"
#include "transform/draw/draw.h"

namespace qvl::cal {
namespace {

// An operation of 0x20003 splits into drawing 0x3 and combination flags 0x20000.
constexpr int64_t kOperationBits = 0xFFFF;

struct DrawCall {
  static constexpr ExportedFunction kFunction = kQcalDraw;
  QVL_ID graphicsId;
  QVL_ID destination;
  DrawRequest request;
  int64_t controlFlag;

  auto Objects() const {
    using enum ObjectKinds;
    // The default graphics context is substituted only for this test; Run passes on the id as
    // given. A pose vector needs a live fixturing offset as its source, while the other drawings
    // may come without one.
    return std::array{
        OptionalObject<GraphicsContext>(graphicsId == Q_DEFAULT ? graphics::kDefaultContext : graphicsId,
                                        graphics::kDefaultContext),
        request.operation == DrawOperation::PoseVector ? Object<FixturingOffset>(request.source)
                                                       : OptionalObject<Any>(request.source),
        Object<Image | GraphicsList>(destination)};
  }

  bool Check(core::Call* call) const {
    if (!CheckSource(call))
      return false;
    if (!IsCoordinateSystemDrawing(request.operation) && request.combinationFlags != 0)
      return RefuseParameter(call, u"This draw operation does not support any combination flag.");
    // For drawings that do not pick a record, 0 and Q_DEFAULT both count as no index.
    if (!IsRecordDrawing(request.operation) && request.index != 0 && request.index != Q_DEFAULT)
      return RefuseParameter(call, u"Invalid index.");
    return controlFlag == Q_DEFAULT || RefuseParameter(call, u"Invalid control flag.");
  }

  bool CheckSource(core::Call* call) const {
    if (!CheckNotDefaultCalibration(call, request.source))
      return false;
    if (request.operation == DrawOperation::PixelSystem && request.source != Q_NULL)
      return RefuseParameter(call,
                             u"ContextCalOrImageBufId should be Q_NULL for Q_DRAW_PIXEL_COORDINATE_SYSTEM.");
    // Coordinate systems and pose vectors do not draw from a calibration's data, so they skip the
    // source test.
    return IsCoordinateSystemDrawing(request.operation) || request.operation == DrawOperation::PoseVector ||
           CheckDrawingSource(request.source);
  }

  void Run(core::Call* call) const {
    // Run tests the objects itself, because the direct road gets here without the core's record.
    if (!CheckObjects(call, *this))
      return;
    // Run is const and the arguments belong to the caller, so the checking state is set on a copy.
    DrawRequest checked = request;
    checked.parameterChecking = core::IsChecking(call);
    DrawCalibration(graphicsId, destination, checked);
  }
};

}  // namespace
}  // namespace qvl::cal

using namespace qvl::cal;

void QcalDraw(QVL_ID graphics, QVL_ID source, QVL_ID destination, int64_t operation, int64_t index,
              int64_t controlFlag) {
  const DrawRequest request = {source, DrawOperation{operation & kOperationBits}, operation & ~kOperationBits,
                               index};
  Invoke(DrawCall{graphics, destination, request, controlFlag});
}

void QcalDrawUnpack(QvlCallRecord* record) {
  // Declared before the call so that the setting stays in force until Unpack has returned.
  const ApplicationSettingGuard singleThreaded;
  Unpack<DrawCall>(record);
}
