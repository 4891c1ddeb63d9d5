#include "persist/context/image_file_restore.h"

#include <span>
#include <vector>

#include "api/context/descriptor_record.h"
#include "numeric/pose.h"
#include "persist/context/calibration_check.h"
#include "persist/context/context_stream.h"
#include "persist/imagefile/image_file.h"
#include "persist/imagefile/libtiff_handler.h"
#include "platform/core/application.h"

namespace qvl::cal {
namespace {

using imagefile::TiffPrivateHeader;

struct ImageFileCalibration {
  ImageCalibrationDescriptor descriptor;
  imagefile::ByteTable contextStream;  // empty when the file has none

  bool BecomesUniform(ImageFileContent content) const {
    return descriptor.constantPixelSize && content != ImageFileContent::EmbeddedContext;
  }
};

std::optional<TiffPrivateHeader> ReadPrivateBlock(const std::filesystem::path& path,
                                                  imagefile::BlockReadError& error) {
  if (core::SelectedTiffReader() == core::TiffReader::Family) {
    imagefile::CQVLImageFile file(path);
    return file.ReadImageDirectory() ? file.ReadImageFilePrivateHeader(error) : std::nullopt;
  }
  imagefile::QLibTiffHandler tiff(path);
  return tiff.ReadImageHeader() == imagefile::Status::Ok ? tiff.ReadPrivateHeader(error) : std::nullopt;
}

std::optional<ImageFileCalibration> ReadImageFileCalibration(const std::filesystem::path& path) {
  imagefile::BlockReadError error;
  const std::optional<TiffPrivateHeader> block = ReadPrivateBlock(path, error);
  ImageFileCalibration calibration;
  if (!block || !error.ok() ||
      !ReadDescriptorRecord(calibration.descriptor, std::as_bytes(std::span(block->table2))))
    return std::nullopt;
  if (block->streamOffset != 0)
    calibration.contextStream.assign(block->table2.begin() + block->streamOffset, block->table2.end());
  return calibration;
}

// A context holds a system as a stream gives it back, with the drift of the stored rotation mended; an image
// keeps it as it was stored.
PosePair AsAContextHoldsIt(const ImageCalibrationDescriptor& image, CoordinateSystemValue system) {
  RigidPose pose = image.Pose(system);
  OrthonormalizeIfNeeded(pose);
  return PosePair::Of(pose);
}

void TakeImageOffsets(ImageCalibrationDescriptor& descriptor, const ImageCalibrationDescriptor& image) {
  SetDescriptorImageOffsets(descriptor, image.imageOffsetX, image.imageOffsetY);
}

void TakeCoordinateSystems(CCalibrationContext& context, const ImageCalibrationDescriptor& image) {
  for (const CoordinateSystemValue system : kStoredSystems) {
    if (image.IsDefined(system))
      context.descriptor.Slot(system) = AsAContextHoldsIt(image, system);
  }
  TakeImageOffsets(context.descriptor, image);
  // The camera stays on the tool as the image had it, even where the context has remounted it since.
  CaptureToolLink(context, context.descriptor);
  MarkDescriptorChanged(context, context.descriptor);
}

StreamResult RestoreUniform(CCalibrationContext& context, const ImageCalibrationDescriptor& image) {
  constexpr CoordinateSystemValue kRelative = CoordinateSystemValue::Relative;
  const RigidPose& relative = image.Pose(kRelative);
  if (relative.rotation.back() != 1 || relative.translation.z != 0)
    return StreamResult::RelativeSystemIs3d;

  DiscardCalibration(context, CalibrationMode::Uniform);
  ImageCalibrationDescriptor& descriptor = context.descriptor;
  TakeImageOffsets(descriptor, image);
  // The record holds the systems as a calibration leaves them, before the relative one is placed, as a
  // restore of the context's own stream gives them back.
  ResetCalibrationPointRecords(context);
  descriptor.Slot(kRelative) = AsAContextHoldsIt(image, kRelative);
  context.model->SetPlanarTransforms(image.inversePlanarTransform, image.planarTransform, descriptor);
  descriptor.zReference = image.zReference;
  descriptor.extraValue = image.extraValue;
  context.model->calibrated = context.model->status == CalibrationStatus::Calibrated;
  MarkDescriptorChanged(context, descriptor);
  return IsSoundCalibration(context, descriptor) ? StreamResult::Done : StreamResult::Failed;
}

StreamResult RestoreEmbeddedContext(CCalibrationContext& context, const ImageFileCalibration& calibration,
                                    ImageFileContent content) {
  const imagefile::ByteTable& stream = calibration.contextStream;
  const StreamOutcome outcome = RestoreContextFromMemory(context, stream.data(), stream.size());
  if (!outcome.done() || content == ImageFileContent::EmbeddedContext)
    return outcome.result;

  // An image that was associated before its context became a uniform one has no planar transforms yet.
  ImageCalibrationDescriptor image = calibration.descriptor;
  context.model->RefreshDescriptorTransform(image);
  if (image.constantPixelSize && context.model->calibrated)
    return RestoreUniform(context, image);
  TakeCoordinateSystems(context, image);
  // The image's own record must make sense with the context too, as it must when the image is imported.
  return IsSoundCalibration(context, context.descriptor) && IsSoundCalibration(context, image)
             ? StreamResult::Done
             : StreamResult::Failed;
}

// What a restore takes, a save must give back: the stream that the restored context writes must be read too.
// An image's record is read by other rules than a stream: a uniform model's transforms, for one, are derived
// from the record's pixel size and systems, and a stream holds them as they came out.
bool RestoresFromItsOwnStream(CCalibrationContext& context) {
  const StreamOutcome measured = MeasureContextStream(context);
  if (!measured.done())
    return false;
  std::vector<unsigned char> stream(static_cast<size_t>(measured.size));
  CCalibrationContext scratch(context.ownerSystemId);
  return SaveContextToMemory(context, stream.data(), measured.size, Q_DEFAULT).done() &&
         RestoreContextFromMemory(scratch, stream.data(), measured.size).done();
}

StreamResult RestoreImageCalibration(CCalibrationContext& context, const ImageFileCalibration& calibration,
                                     ImageFileContent content) {
  StreamResult result = calibration.BecomesUniform(content)
                            ? RestoreUniform(context, calibration.descriptor)
                            : RestoreEmbeddedContext(context, calibration, content);
  if (result == StreamResult::Done && !RestoresFromItsOwnStream(context))
    result = StreamResult::Failed;
  // Nothing derived before the restore may be taken for what it restored.
  if (result == StreamResult::Done)
    context.descriptor.changeStamp = kNoStamp;
  return result;
}

}  // namespace

StreamResult RestoreContextFromImageFile(CCalibrationContext& context, const std::filesystem::path& path,
                                         ImageFileContent content) {
  const std::optional<ImageFileCalibration> calibration = ReadImageFileCalibration(path);
  if (!calibration)
    return StreamResult::Failed;

  // Only the restored context tells whether it converts as a calibration must, and for an embedded one
  // whether it can become a uniform one, so a context in use must not be changed until that has proved to
  // succeed.
  if (context.model) {
    CCalibrationContext scratch(context.ownerSystemId);
    if (const StreamResult result = RestoreImageCalibration(scratch, *calibration, content);
        result != StreamResult::Done)
      return result;
  }
  return RestoreImageCalibration(context, *calibration, content);
}

std::optional<CalibrationMode> InquireImageFileCalibrationType(const std::filesystem::path& path,
                                                               ImageFileContent content) {
  const std::optional<ImageFileCalibration> calibration = ReadImageFileCalibration(path);
  if (!calibration)
    return std::nullopt;
  if (calibration->BecomesUniform(content))
    return CalibrationMode::Uniform;
  return InquireStreamObjectType(calibration->contextStream.data(), calibration->contextStream.size());
}

}  // namespace qvl::cal
