/*
 * Corrects an image through two maps that give each destination pixel its source position, and
 * keeps them in the context for the next correction. Two flags steer the work: without valid the
 * maps must be filled again, and with stale the geometry must be computed again and the corners
 * compared. A correction checks the maps' size and keys, then reuses the maps or refreshes them
 * under the model's lock, and last writes the destination. The cache's lock is held throughout,
 * since all these steps share the cache.
 */
#include "transform/image/warp_maps.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "foundation/error_report.h"
#include "models/model_3d.h"
#include "platform/core/buffer_copy.h"
#include "transform/image/convertible_outline.h"
#include "transform/image/corrected_geometry.h"
#include "transform/points/point_list.h"

namespace qvl::cal {
namespace {

// The maps outlive a change of the coordinate systems that moves no corner by more than 1/256 pixel: this is
// the square of that distance, 2^-16.
constexpr double kSquaredCornerTolerance = 1.52587890625e-05;

// Keeps other threads' conversions out of the model while it works for a correction, perhaps as a bare lens.
class ModelLease {
 public:
  explicit ModelLease(const ImageCorrection& correction)
      : lock_(correction.context->model->lock), camera_(AsModel3d(*correction.context->model)) {
    // The flag exists on 3D models only. The destructor clears it, so that the next user of the
    // model finds it off.
    if (camera_)
      camera_->lensDistortionOnly = correction.operation == CorrectionOperation::LensDistortionOnly;
  }

  ~ModelLease() {
    if (camera_)
      camera_->lensDistortionOnly = false;
  }

 private:
  // Declared first, so that the model is locked before the constructor's body sets the flag and
  // stays locked until the destructor's body has cleared it.
  std::lock_guard<std::recursive_mutex> lock_;
  CCalibrationModel3d* camera_;
};

// AllocateWarpMaps keeps a map that exists, so one of the wrong size or type has to go before
// that. Looking at mapX is enough, because both maps are allocated alike or released together.
void CheckWarpMapSize(WarpMapCache& cache, const core::ImageBufferInfo& destination) {
  if (cache.mapX && (cache.mapX->width != destination.width || cache.mapX->height != destination.height ||
                     cache.mapX->type != MapTypeOf(cache.mapFormat)))
    cache.ReleaseWarpMaps();
}

void UpdateWarpMapKeys(WarpMapCache& cache, const ImageCorrection& correction) {
  const ImageCalibrationDescriptor& descriptor = *correction.sourceDescriptor;
  const WarpMapKey key{.sourceWidth = correction.source->width,
                       .sourceHeight = correction.source->height,
                       .imageOffsetX = descriptor.imageOffsetX,
                       .imageOffsetY = descriptor.imageOffsetY,
                       .mode = correction.mode,
                       .lensDistortionOnly = correction.operation == CorrectionOperation::LensDistortionOnly};
  // A changed key forces a refill, whereas a changed stamp only asks for the corner check, which
  // may find the maps still good. keyStamp itself is not updated until RefreshWarpMaps has the new
  // geometry.
  if (key != cache.key)
    cache.valid = false;
  cache.key = key;
  // A new stamp, even one that changes nothing, has the corners checked again.
  if (descriptor.changeStamp != cache.keyStamp || cache.keyStamp < 0)
    cache.stale = true;
}

// Only a destination's own geometry is no part of the keys. Its transform also tells tiles of one image
// apart.
bool WarpGeometryMatches(const WarpMapCache& cache, const ImageCalibrationDescriptor& corrected) {
  return cache.key.mode != CorrectionMode::UseDestination || corrected.planarTransform == cache.pixelToWorld;
}

// Goes from the destination pixel to the world through the corrected 2x3 transform, then back
// through the source's calibration. Empty where the second step has no answer.
std::optional<Point2d> DestinationPixelToSource(const ImageCorrection& correction,
                                                const ImageCalibrationDescriptor& corrected, Point2d pixel) {
  return TransformPoint(*correction.context, Direction::WorldToPixel, correction.sourceDescriptor,
                        ApplyPlanarTransform(corrected.planarTransform, pixel));
}

// Lists of different lengths disagree, and two empty ones agree. The limit applies to squared
// lengths: a move of 0.003 pixel gives 0.000009 and passes, one of 0.004 gives 0.000016 and fails.
bool CornersAgree(const std::vector<ConvertedPoint>& these, const std::vector<ConvertedPoint>& those) {
  return std::equal(these.begin(), these.end(), those.begin(), those.end(), [](const auto& a, const auto& b) {
    return SquaredLength(a.point - b.point) <= kSquaredCornerTolerance &&
           SquaredLength(a.result - b.result) <= kSquaredCornerTolerance;
  });
}

// Finds the source pixels of the destination's corners, and invalidates the maps if those have moved.
void RebuildCornerTables(WarpMapCache& cache, const ImageCorrection& correction,
                         const ImageCalibrationDescriptor& corrected) {
  // The last pixel's position, not the size: a 640 by 480 destination has its corners at 0 and
  // 639, 0 and 479.
  const Point2d last{static_cast<double>(correction.destination->width - 1),
                     static_cast<double>(correction.destination->height - 1)};
  std::vector<ConvertedPoint> corners = ConvertibleOutline(CornersOf({}, last), [&](Point2d pixel) {
    return DestinationPixelToSource(correction, corrected, pixel);
  });

  // The corners stay those of the fill, or many changes that are each too small to see would add up.
  cache.valid = cache.valid && CornersAgree(corners, cache.corners);
  if (!cache.valid)
    cache.corners = std::move(corners);
}

bool AllocateWarpMaps(WarpMapCache& cache, const core::ImageBufferInfo& destination) {
  for (CBufferIdHolder* map : {&cache.mapX, &cache.mapY}) {
    if (!*map)
      *map = CBufferIdHolder::Allocate(destination.width, destination.height, MapTypeOf(cache.mapFormat), 1,
                                       core::ObjectType::Lut);
    if (!*map) {
      // mapX may already exist when mapY fails. Releasing both keeps the rule that the maps come
      // as a pair.
      cache.ReleaseWarpMaps();
      return Refuse(nullptr, ErrorCode::NotEnoughMemory, u"Not enough host memory to do operation.");
    }
  }
  return true;
}

bool FillWarpMaps(const WarpMapCache& cache, const ImageCorrection& correction,
                  const ImageCalibrationDescriptor& corrected) {
  // With no convertible corner the model is not asked. Every entry gets the marker for no source,
  // whose value depends on the width of the map's integers.
  if (cache.corners.empty()) {
    const double noSource =
        cache.mapFormat == WarpMapFormat::Bits32 ? image::kNoSource<int32_t> : image::kNoSource<int16_t>;
    core::FillBuffer(*cache.mapX, noSource);
    core::FillBuffer(*cache.mapY, noSource);
    return true;
  }

  // FractionalBits also goes to image::Warp, so the maps must be filled and read with the same
  // value.
  const WarpMapJob job{.context = correction.context,
                       .mapX = cache.mapX.bufferInfo(),
                       .mapY = cache.mapY.bufferInfo(),
                       .mapDepth = core::BitDepth(cache.mapX->type),
                       .sourceSizeX = correction.source->width,
                       .sourceSizeY = correction.source->height,
                       .destinationSizeX = cache.mapX->width,
                       .destinationSizeY = cache.mapX->height,
                       .fractionalBits = cache.FractionalBits()};
  return correction.context->model->PrepareTransformImage(job, *correction.sourceDescriptor, corrected);
}

bool RefreshWarpMaps(WarpMapCache& cache, const ImageCorrection& correction,
                     ImageCalibrationDescriptor& corrected) {
  // Held for the geometry, the corners and the fill, so that all three see the same lens setting.
  const ModelLease lease(correction);
  if (!ComputeCorrectedGeometry(correction, corrected)) {
    // stale and keyStamp stay as they are, and the next correction starts over.
    cache.valid = false;
    return false;
  }
  // Recorded even if the maps turn out to be reusable, so that later hits return the current
  // geometry and not that of the last fill.
  cache.geometry = GeometryOf(corrected);
  cache.pixelToWorld = corrected.planarTransform;
  cache.keyStamp = correction.sourceDescriptor->changeStamp;
  cache.stale = false;

  RebuildCornerTables(cache, correction, corrected);
  // Reached with valid unset by a key, a geometry mismatch or the corners. A failed allocation or
  // fill leaves it unset, so half-filled maps are never used.
  if (!cache.valid)
    cache.valid =
        AllocateWarpMaps(cache, *correction.destination) && FillWarpMaps(cache, correction, corrected);
  return cache.valid;
}

void WriteDestination(const WarpMapCache& cache, const ImageCorrection& correction) {
  if (correction.output == CorrectionOutput::Image)
    image::Warp(*correction.source, *correction.destination, *cache.mapX, *cache.mapY, cache.FractionalBits(),
                correction.resampling);
  else
    core::CopyBuffer(correction.output == CorrectionOutput::MapX ? *cache.mapX : *cache.mapY,
                     *correction.destination);
}

// The caller holds the cache's lock.
bool ApplyWarpMapCache(WarpMapCache& cache, const ImageCorrection& correction,
                       ImageCalibrationDescriptor& corrected) {
  CheckWarpMapSize(cache, *correction.destination);
  UpdateWarpMapKeys(cache, correction);
  // Stale maps need no such test, since the refresh compares their corners anyway.
  if (cache.valid && !cache.stale && !WarpGeometryMatches(cache, corrected))
    cache.valid = false;
  // On a hit the corrected descriptor still has to be completed, here from the stored geometry. On
  // the other path ComputeCorrectedGeometry does it.
  if (cache.valid && !cache.stale)
    SetDescriptorSimilarity(corrected, cache.geometry);
  else if (!RefreshWarpMaps(cache, correction, corrected))
    return false;
  WriteDestination(cache, correction);
  return true;
}

}  // namespace

bool CorrectImageThroughWarpMaps(const ImageCorrection& correction, ImageCalibrationDescriptor& corrected) {
  WarpMapCache& cache = correction.context->warpMapCache;
  const std::lock_guard lock(cache.lock);
  if (!ApplyWarpMapCache(cache, correction, corrected))
    return false;
  // A disabled cache still builds maps for this one correction, and gives them up once the
  // destination is written.
  if (cache.enable == Switch::Disabled)
    cache.ReleaseWarpMaps();
  return true;
}

}  // namespace qvl::cal
