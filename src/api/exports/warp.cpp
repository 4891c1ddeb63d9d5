// QcalWarp.

#include "api/context/resolve.h"
#include "api/exports/calibrated_objects.h"
#include "transform/image/warp_calibration.h"

namespace qvl::cal {
namespace {

using core::SampleType;

// Stands in for Q_DEFAULT in rows and columns separately; with both defaulted the warp is sampled
// at 15 x 15 = 225 points.
constexpr int64_t kDefaultSampleCount = 15;
constexpr int64_t kFixedPointLut = Q_WARP_LUT | Q_FRACTION_BITS;
constexpr int64_t kLargestFractionalBits = 31;
constexpr int64_t kDenominatorBits = Q_POSITIVE_DENOMINATOR | Q_NEGATIVE_DENOMINATOR;

// The null test comes first because the callers pass the result of FindBuffer straight in. Three
// columns are required, with two or three rows of coefficients.
bool IsCoefficientArray(const core::ImageBufferInfo* buffer) {
  return buffer && buffer->kind == core::ObjectType::Array && buffer->bands == 1 &&
         buffer->type == SampleType::Float32 && buffer->width == 3 &&
         (buffer->height == 2 || buffer->height == 3);
}

bool IsWarpTable(const core::ImageBufferInfo* buffer) {
  return buffer && buffer->kind == core::ObjectType::Lut && buffer->bands == 1 &&
         (buffer->type == SampleType::Int16 || buffer->type == SampleType::Int32);
}

// Nearly every argument decides which memory is read, so Run checks them on both roads.
struct WarpCall {
  static constexpr ExportedFunction kFunction = kQcalWarp;
  QVL_ID source, destination;
  QVL_ID parameter1, parameter2;
  // A size of 0 means that none was given, which only the table warp accepts; Fit then takes the
  // size from the tables.
  Point2d offset, size;
  int64_t rows, columns;  // Q_DEFAULT has been replaced, as in the control flag
  int64_t type;
  int64_t controlFlag;

  auto Objects() const {
    using enum ObjectKinds;
    return std::array{Object<kCalibratedObjects>(source), Object<Context | Image>(destination),
                      OptionalObject<Array | Lut | Image>(parameter1),
                      OptionalObject<Array | Lut | Image>(parameter2)};
  }

  // A plain table type must match exactly, while a fixed-point one needs both flag bits and may
  // carry more. For example, kFixedPointLut | 8 is a table whose entries have 8 fractional bits,
  // and plain Q_WARP_LUT has none.
  bool IsLut() const { return type == Q_WARP_LUT || (type & kFixedPointLut) == kFixedPointLut; }

  // All the other bits of a fixed-point table's type are the count.
  int64_t FractionalBits() const { return type == Q_WARP_LUT ? 0 : type & ~kFixedPointLut; }

  bool Check(core::Call* call) const {
    return CheckNotDefaultCalibration(call, source) && CheckNotDefaultCalibration(call, destination);
  }

  // The source needs a finished calibration, because the warp is fitted on top of it. The null
  // test has to precede the look at its model. A model with 3D support is refused as the target
  // only for a context, since an image gets a new uniform calibration instead.
  bool CheckCalibrations(core::Call* call, const ResolvedCalibration& from,
                         const ResolvedCalibration& to) const {
    if (from.context == nullptr || !from.context->model->calibrated)
      return RefuseParameter(
          call,
          u"SrcImageOrContextCalId must be a calibrated image or a calibration context that has "
          u"been previously calibrated.");
    if (to.IsContext() && to.context->model->Supports3d())
      return RefuseParameter(call, u"DstImageOrContextCalId cannot be a calibration context in 3D mode.");
    return true;
  }

  // Zero passes here and is judged later by the check for the chosen warp. Sizes of 1, negative
  // sizes and NaN are refused; the negated form of the test is what catches NaN. At least 2
  // columns also means that the division in Fit has a positive divisor.
  bool CheckGrid(core::Call* call) const {
    if (!(size.x == 0 || size.x > 1) || !(size.y == 0 || size.y > 1))
      return RefuseParameter(call, u"SizeX and SizeY must be greater than 1.");
    if (rows < 2 || columns < 2)
      return RefuseParameter(call, u"There must be at least 2 rows and 2 columns.");
    return true;
  }

  bool CheckSizeIsGiven(core::Call* call) const {
    return (size.x != 0 && size.y != 0) ||
           RefuseParameter(
               call,
               u"SizeX and SizeY can be set to Q_NULL only if TransformationType is set to Q_WARP_LUT.");
  }

  bool CheckIdentity(core::Call* call) const {
    if (parameter1 != Q_NULL || parameter2 != Q_NULL)
      return RefuseParameter(
          call,
          u"When TransformationType is set to Q_IDENTITY, WarpParam1Id and WarpParam2Id must be set to Q_NULL.");
    return CheckSizeIsGiven(call);
  }

  bool CheckPolynomial(core::Call* call) const {
    if (!IsCoefficientArray(core::FindBuffer(parameter1)))
      return RefuseParameter(
          call,
          u"When TransformationType is set to Q_WARP_POLYNOMIAL, WarpParam1Id must be a "
          u"single-band, 32-bit floating-point buffer that has an Q_ARRAY attribute and that "
          u"has dimensions 3x2 or 3x3.");
    if (parameter2 != Q_NULL)
      return RefuseParameter(
          call, u"When TransformationType is set to Q_WARP_POLYNOMIAL, WarpParam2Id must be set to Q_NULL.");
    return CheckSizeIsGiven(call);
  }

  // Both buffers are proved present before their dimensions are compared. After the test for mixed
  // zero sizes, size.x == 0 implies that size.y is zero too, so the next test and Fit look at
  // size.x alone.
  bool CheckTables(core::Call* call) const {
    const core::ImageBufferInfo* x = core::FindBuffer(parameter1);
    const core::ImageBufferInfo* y = core::FindBuffer(parameter2);
    if (!IsWarpTable(x) || !IsWarpTable(y))
      return RefuseParameter(
          call,
          u"When TransformationType is set to Q_WARP_LUT, WarpParam1Id and WarpParam2Id must be "
          u"single-band, signed 16- or 32-bit integer buffers and have an Q_LUT attribute.");
    if (x->width != y->width || x->height != y->height || x->type != y->type)
      return RefuseParameter(
          call,
          u"When TransformationType is set to Q_WARP_LUT, WarpParam1Id and WarpParam2Id must "
          u"have the same type and the same dimensions.");
    if ((size.x == 0) != (size.y == 0))
      return RefuseParameter(
          call, u"Either both SizeX and SizeY must be set to Q_NULL, or neither must be set to Q_NULL.");
    if (size.x == 0 && offset != Point2d{})
      return RefuseParameter(
          call, u"When SizeX and SizeY are set to Q_NULL, OffX and OffY must also be set to Q_NULL.");
    // The tables are read with the count's five low bits; a count beyond them would silently become another
    // one and move every sample.
    return FractionalBits() <= kLargestFractionalBits ||
           RefuseParameter(call, u"Invalid transformation type.");
  }

  // Runs the check of the one warp that the type selects. The denominator bits are meaningful for
  // a polynomial only, so the other warps must have a control flag of 0. A failed warp check skips
  // the flag test, which keeps it to a single report.
  bool CheckWarp(core::Call* call) const {
    const bool validWarp = type == Q_IDENTITY          ? CheckIdentity(call)
                           : type == Q_WARP_POLYNOMIAL ? CheckPolynomial(call)
                           : IsLut()                   ? CheckTables(call)
                                     : RefuseParameter(call, u"Invalid transformation type.");
    const int64_t allowedFlags = type == Q_WARP_POLYNOMIAL ? kDenominatorBits : 0;
    return validWarp &&
           ((controlFlag & ~allowedFlags) == 0 || RefuseParameter(call, u"Invalid control flag."));
  }

  // Samples the warp and calibrates target with the samples. The bound is tested by division so
  // that rows * columns cannot overflow before it is known to be small. With a limit of 100 and 15
  // columns, 100 / 15 is 6, so 7 rows (105 samples) are refused and 6 rows (90) pass. Whether the
  // model has enough points is asked only while checking is on.
  bool Fit(core::Call* call, const ResolvedCalibration& from, CCalibrationContext& target) const {
    // The bound on the count holds on both roads, since the samples are allocated by it.
    if (rows > kMaximumWarpSamples / columns ||
        (IsChecking(call) &&
         !target.model->HasEnoughPoints(rows * columns, RunOperation::FullCalibration, /*nonPlanar=*/false)))
      return Refuse(call, ErrorCode::ParameterError,
                    u"Invalid number of calibration points for the selected calibration mode.");

    WarpCalibrationJob job{from.context, &from.DescriptorInUse(), &target, offset, size, rows, columns};
    if (type == Q_IDENTITY)
      return WarpCalibrationIdentity(job);
    // Dereferenced without a test because CheckWarp has already found the buffer for both
    // remaining warps. The identity has to return before this line, since its parameters are
    // Q_NULL.
    const core::ImageBufferInfo& first = *core::FindBuffer(parameter1);
    if (type == Q_WARP_POLYNOMIAL)
      return WarpCalibrationFromPolynomial(
          job, first, controlFlag == 0 ? DenominatorSign::Any : DenominatorSign{controlFlag});
    // Without a given size the area covers the tables one unit per entry: tables of 640 x 480 give
    // a size of 640 x 480, and CheckTables has made sure that the offset is zero.
    if (size.x == 0)
      job.size = {static_cast<double>(first.width), static_cast<double>(first.height)};
    return WarpCalibrationFromLut(job, first, *core::FindBuffer(parameter2),
                                  static_cast<int>(FractionalBits() & kLargestFractionalBits));
  }

  // An image destination receives a uniform calibration fitted in a temporary context. The
  // association happens only after a successful fit, so a failure does not reach it.
  void CalibrateImage(core::Call* call, const ResolvedCalibration& from) const {
    CCalibrationContext uniform(core::kHostSystem);
    RecreateCalibrationModel(uniform, CalibrationMode::Uniform);
    if (Fit(call, from, uniform))
      AssociateContext(uniform, Q_DEFAULT_UNIFORM_CALIBRATION, destination);
  }

  // Fit works on the caller's context in place, so the old status must be copied first. The
  // announcement follows a failed fit as well, because it is given both states to compare.
  void CalibrateContext(core::Call* call, const ResolvedCalibration& from,
                        CCalibrationContext& context) const {
    const CalibrationStatus before = context.model->status;
    Fit(call, from, context);
    AnnounceCalibration(destination, before, context.model->status);
  }

  void Run(core::Call* call) const {
    const ResolvedCalibration from = ResolveCalibrationContext(source);
    const ResolvedCalibration to = ResolveCalibrationContext(destination);
    // The test of the destination is repeated here so that it does not depend on Check having run.
    // CheckGrid and CheckWarp must both precede Fit, which divides by columns and dereferences the
    // parameter buffers.
    if (!CheckNotDefaultCalibration(call, destination) || !CheckCalibrations(call, from, to) ||
        !CheckGrid(call) || !CheckWarp(call))
      return;
    if (to.IsImage())
      CalibrateImage(call, from);
    else if (to.IsContext())
      CalibrateContext(call, from, *to.context);
    else
      RefuseMissingCalibration(call);
  }
};

}  // namespace
}  // namespace qvl::cal

using namespace qvl::cal;

void QcalWarp(QVL_ID source, QVL_ID destination, QVL_ID warpParameter1, QVL_ID warpParameter2, double offsetX,
              double offsetY, double sizeX, double sizeY, int64_t rows, int64_t columns,
              int64_t transformationType, int64_t controlFlag) {
  // The defaults are replaced here, so the struct's checks see real counts and a control flag of 0
  // rather than Q_DEFAULT.
  Invoke(WarpCall{.source = source,
                  .destination = destination,
                  .parameter1 = warpParameter1,
                  .parameter2 = warpParameter2,
                  .offset = {offsetX, offsetY},
                  .size = {sizeX, sizeY},
                  .rows = rows == Q_DEFAULT ? kDefaultSampleCount : rows,
                  .columns = columns == Q_DEFAULT ? kDefaultSampleCount : columns,
                  .type = transformationType,
                  .controlFlag = controlFlag == Q_DEFAULT ? 0 : controlFlag});
  // Comes after Invoke so that any change to the destination is already in place. The outcome of
  // the call is not consulted.
  NotifyContextChanged(destination);
}

void QcalWarpUnpack(QvlCallRecord* record) { Unpack<WarpCall>(record); }
