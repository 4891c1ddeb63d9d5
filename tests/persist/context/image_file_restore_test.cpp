#include <qvl/qvlio.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "calibrated_contexts.h"
#include "platform/core/application.h"
#include "platform/core/objects.h"
#include "support/conversion_oracle.h"
#include "support/scene_image.h"
#include "support/stored_value_oracle.h"
#include "support/temporary_directory.h"
#include "support/tiff_peer/tiff_peer.h"

namespace qvl::test {
namespace {

constexpr int64_t kCalibrated = Q_QVL + Q_WITH_CALIBRATION;

class CalibratedImageFile : public ApiTest, public testing::WithParamInterface<core::TiffReader> {
 protected:
  CalibratedImageFile() { core::SelectTiffReader(GetParam()); }
  ~CalibratedImageFile() override { core::SelectTiffReader(core::TiffReader::LibTiff); }

  // A region, so that it has image offsets, whose relative origin is not its context's.
  OwnedId ExportRegionOf(QVL_ID context) const {
    const OwnedId image = NewImage();
    QcalAssociate(context, image, Q_DEFAULT);
    OwnedId region(QbufRegion(image, 5, 9, 20, 10));
    QcalRelativeOrigin(region, -4, 30, 0, 50, Q_DEFAULT);
    QbufExport(path_.c_str(), region, kCalibrated);
    return region;
  }

  // A whole image, whose pixel size no image offset multiplies as it is read.
  void ExportImageOf(QVL_ID context) const {
    const OwnedId image = NewImage();
    QcalAssociate(context, image, Q_DEFAULT);
    QbufExport(path_.c_str(), image, kCalibrated);
  }

  // Where the region of a camera's image that `RestoredRegionOfACamera` saves lies in that image.
  static constexpr int64_t kRegionX = 40, kRegionY = 30;

  // A context restored from a region of an image of a calibrated camera: it converts with image offsets.
  OwnedId RestoredRegionOfACamera() const {
    const Scene scene({.distortion = 0.1, .tiltDegrees = 30});
    const SceneContext context(Q_PINHOLE_CAMERA, scene);
    EXPECT_EQ(context.Calibrate(scene.GridPoints()), Q_STATUS_CALIBRATED);
    const OwnedId image = NewImage();
    QcalAssociate(context, image, Q_DEFAULT);
    const OwnedId region(QbufRegion(image, kRegionX, kRegionY, 20, 10));
    QbufExport(path_.c_str(), region, kCalibrated);
    return RestoreFromFile(path_);
  }

  // The scene's grid points, with their pixels in those of the region.
  static PointPairs InRegion(const Scene& scene) {
    PointPairs points = scene.GridPoints();
    for (int64_t i = 0; i < points.size(); ++i) {
      points.pixelX[i] -= kRegionX;
      points.pixelY[i] -= kRegionY;
    }
    return points;
  }

  // Where the region's pixel of a point of the scene's plane converts to.
  static Vec2 ConvertedInRegion(QVL_ID restored, const Scene& scene, Vec2 world) {
    const Vec2 pixel = scene.Project({world.x, world.y, 0});
    double x = pixel.x - kRegionX, y = pixel.y - kRegionY;
    QcalTransformCoordinateList(restored, Q_FROM_PIXELS, 1, &x, &y, &x, &y);
    return {x, y};
  }

  OwnedId Import(int64_t flags = kCalibrated) const { return OwnedId(QbufImport(path_.c_str(), flags)); }

  // A calibrated image corrected by its context, so that its pixel size is constant.
  void ExportCorrectedImageOf(QVL_ID context) const {
    const OwnedId image = NewImage();
    const OwnedId corrected = NewImage();
    QcalTransformImage(image, corrected, context, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT);
    QbufExport(path_.c_str(), corrected, kCalibrated);
  }

  // At an offset within the private block.
  template <typename T>
  void Patch(size_t offset, T value) const {
    Bytes file = ReadFile(path_);
    const auto block = std::ranges::search(file, std::string_view("Quorvel Vision Library")).begin();
    std::memcpy(&block[offset], &value, sizeof value);
    WriteFile(path_, file);
  }

  // A pose of 4 x 4 doubles at an offset within the private block, changed by `edit`.
  template <typename Edit>
  void PatchPose(size_t offset, Edit edit) const {
    const Bytes file = ReadFile(path_);
    const auto block = std::ranges::search(file, std::string_view("Quorvel Vision Library")).begin();
    std::array<double, 16> matrix{};
    std::memcpy(matrix.data(), &block[offset], sizeof matrix);
    edit(matrix);
    Patch(offset, matrix);
  }

  TemporaryDirectory folder_;
  const std::filesystem::path path_ = folder_ / "image.tif";
};

INSTANTIATE_TEST_SUITE_P(, CalibratedImageFile,
                         testing::Values(core::TiffReader::LibTiff, core::TiffReader::Family),
                         [](const auto& reader) {
                           return reader.param == core::TiffReader::Family ? "Family" : "LibTiff";
                         });

TEST_P(CalibratedImageFile, GivesAContextThatConvertsAsTheImageDidOrElseTheImagesOwnContext) {
  for (const int64_t mode : kModes) {
    SCOPED_TRACE(mode);
    const SceneContext context = Calibrated(mode);
    const Observations ofImage = ObserveConversions(ExportRegionOf(context));
    const OwnedId restored = RestoreFromFile(path_);
    EXPECT_TRUE(Agree(ObserveConversions(restored), ofImage));
    EXPECT_EQ(StreamFile(path_, Q_INQUIRE_CALIBRATION_MODE), mode);
    EXPECT_TRUE(Agree(Observe(RestoreFromFile(path_, Q_EMBEDDED_CONTEXT)), Observe(context)));

    // The image's offsets are now the context's, and must be saved with it.
    EXPECT_TRUE(Agree(Observe(RestoreFromMemory(SaveToMemory(restored))), Observe(restored)));

    const SceneContext target = Calibrated(Q_PINHOLE_CAMERA);
    Observe(target);
    EXPECT_EQ(StreamFile(path_, Q_LOAD, target), 0);
    EXPECT_TRUE(Agree(Observe(target), Observe(restored)));
  }
}

// From a whole image, a region or a corrected image, as the image's calibration or as its context; also where
// the stored rotation of a system has drifted within what a reader mends, and from an image that was turned
// by a subnormal angle.
TEST_P(CalibratedImageFile, EveryRestoreSavesWhatRestoresToTheSameBytes) {
  constexpr size_t kRelativePose = 248 + 112;
  const auto drifted = [&](QVL_ID context) {
    ExportRegionOf(context);
    const Bytes file = ReadFile(path_);
    const auto block = std::ranges::search(file, std::string_view("Quorvel Vision Library")).begin();
    double r00 = 0;
    std::memcpy(&r00, &block[kRelativePose], sizeof r00);
    Patch(kRelativePose, r00 * (1 + 1e-9));
  };
  const auto expectTheSameBytes = [&](const std::string& source, std::initializer_list<int64_t> contents) {
    for (const int64_t content : contents) {
      SCOPED_TRACE(testing::Message() << source << ", content " << content);
      const Bytes saved = SaveToMemory(RestoreFromFile(path_, content));
      ASSERT_TRUE(NoError());
      EXPECT_EQ(SaveToMemory(RestoreFromMemory(saved)), saved);
    }
  };
  for (const int64_t mode : kModes) {
    const SceneContext context = Calibrated(mode);
    const std::pair<const char*, std::function<void()>> sources[] = {
        {"an image", [&] { ExportImageOf(context); }},
        {"a region", [&] { ExportRegionOf(context); }},
        {"a corrected image", [&] { ExportCorrectedImageOf(context); }},
        {"a region whose relative system has drifted", [&] { drifted(context); }},
    };
    for (const auto& [source, write] : sources) {
      write();
      expectTheSameBytes("mode " + std::to_string(mode) + ", " + source, {Q_DEFAULT, Q_EMBEDDED_CONTEXT});
    }
  }
  const struct {
    double offsetX, offsetY, pixelSizeX, pixelSizeY, angle;
  } turns[] = {{689.25, 1e9, 1 / 511.5, 1 / 527.5, 1.9e-313}, {3.94e115, 0, 0.5, 0.25, 4.1e-317}};
  for (const auto& turn : turns) {
    const OwnedId image = NewImage();
    QcalUniform(image, turn.offsetX, turn.offsetY, turn.pixelSizeX, turn.pixelSizeY, turn.angle, Q_DEFAULT);
    QbufExport(path_.c_str(), image, kCalibrated);
    expectTheSameBytes("an image turned by a subnormal angle, " + std::to_string(turn.offsetX) + " away",
                       {Q_DEFAULT});
  }
}

TEST_P(CalibratedImageFile, KeepsTheOffsetsOfARegionWhoseContextHasSinceBecomeUniform) {
  const SceneContext context = Calibrated(Q_PLANAR_PERSPECTIVE);
  const OwnedId region = ExportRegionOf(context);
  QcalSaveA(path_.c_str(), Calibrated(Q_UNIFORM_TRANSFORMATION), Q_DEFAULT);
  StreamFile(path_, Q_LOAD, context);
  QbufExport(path_.c_str(), region, kCalibrated);
  EXPECT_TRUE(Agree(ObserveConversions(RestoreFromFile(path_)), ObserveConversions(region)));
}

TEST_P(CalibratedImageFile, ComesBackWithItsCalibrationAndCanBeLinkedToAnotherContext) {
  for (const int64_t mode : kModes) {
    SCOPED_TRACE(mode);
    const int64_t objects = core::LiveObjectCount();
    {
      const Observations expected = ObserveConversions(ExportRegionOf(Calibrated(mode)));
      const OwnedId copy = NewImage();
      QcalAssociate(Import(), copy, Q_DEFAULT);  // It outlives the image that brought the context.
      EXPECT_TRUE(Agree(ObserveConversions(copy), expected));

      const OwnedId image = Import();
      const OwnedId context = RestoreFromFile(path_, Q_EMBEDDED_CONTEXT);
      QcalAssociate(context, image, Q_RESTORE_CALIBRATION);
      EXPECT_EQ(Inquire(image, Q_OWNING_CALIBRATION), context);
      EXPECT_TRUE(Agree(ObserveConversions(image), expected));
      EXPECT_EQ(Inquire(Import(Q_DEFAULT), Q_MODEL_MODE), 0);
    }
    EXPECT_EQ(core::LiveObjectCount(), objects);
  }
}

TEST_P(CalibratedImageFile, AUniformCalibrationOfTheImagesOwnNeedsNoContext) {
  const OwnedId image = NewImage();
  QcalUniform(image, 10, 20, 0.5, 0.25, 30, Q_DEFAULT);
  QcalControlDouble(image, Q_Z_REFERENCE, 0.125);
  QbufExport(path_.c_str(), image, kCalibrated);

  const OwnedId second = NewImage();
  QcalAssociate(RestoreFromMemory(SaveToMemory(RestoreFromFile(path_))), second, Q_DEFAULT);
  const OwnedId imported = Import();
  EXPECT_EQ(Inquire(imported, Q_OWNING_CALIBRATION), Q_DEFAULT_UNIFORM_CALIBRATION);
  for (const QVL_ID id : {QVL_ID{second}, QVL_ID{imported}}) {
    EXPECT_TRUE(Agree(ObserveConversions(id), ObserveConversions(image)));
    EXPECT_EQ(Inquire(id, Q_Z_REFERENCE), 0.125);
  }
  EXPECT_EQ(RestoreFromFile(path_, Q_EMBEDDED_CONTEXT), Q_NULL);
  EXPECT_TRUE(Refused("Invalid calibration file.", Q_ERROR_INVALID_STREAM));
}

// Each double of the image's own record in its turn made huge, or robbed of its exponent. What is still
// accepted must bring its pixels back from the world, answer no infinity or NaN and no value that its control
// refuses, and a restored context must save what restores to the same bytes.
TEST_P(CalibratedImageFile, WhatARestoreOrAnImportAcceptsComesBackFromTheWorldAndAnswersFiniteValues) {
  constexpr size_t kRecord = 248, kScales = kRecord + 32, kSystems = kRecord + 112,
                   kSystemsEnd = kSystems + 384;
  for (const auto& [mode, whole] : {std::pair{Q_UNIFORM_TRANSFORMATION, true},
                                    {Q_UNIFORM_TRANSFORMATION, false},
                                    {Q_PINHOLE_CAMERA, true},
                                    {Q_PINHOLE_CAMERA, false}}) {
    const SceneContext context = Calibrated(mode);
    if (whole)
      ExportImageOf(context);
    else
      ExportRegionOf(context);
    const Bytes exported = ReadFile(path_);
    for (size_t offset = kScales; offset < kSystemsEnd; offset += 8) {
      if (offset >= kScales + 56 && offset < kSystems)
        continue;  // the image offsets and the mask of defined systems
      for (const int damage : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << (whole ? ", whole" : ", region") << ", offset "
                                        << offset << ", damage " << damage);
        WriteFile(path_, exported);
        if (damage == 0)
          Patch(offset, 1e306);
        else
          Patch(offset + 7, uint8_t{0});
        const OwnedId restored = RestoreFromFile(path_);
        EXPECT_EQ(UnsoundAnswer(restored), "");
        if (restored != Q_NULL) {
          EXPECT_EQ(UnstableSave(restored), "");
        }
        EXPECT_EQ(RefusedValue(restored), "");
        const OwnedId imported = Import();
        EXPECT_EQ(UnsoundAnswer(imported), "");
        EXPECT_EQ(RefusedValue(imported), "");
        TakeError();
      }
    }
  }
}

// The payload of an item of the context stream that the image carries, as an offset within its private block.
size_t EmbeddedPayloadOf(const Bytes& file, int32_t tag) {
  constexpr size_t kStreamOffset = 244, kRecord = 248;
  const size_t block =
      std::ranges::search(file, std::string_view("Quorvel Vision Library")).begin() - file.begin();
  int32_t streamOffset = 0;
  std::memcpy(&streamOffset, &file.at(block + kStreamOffset), sizeof streamOffset);
  size_t item = kRecord + streamOffset + 4;
  for (int64_t length = 0; std::memcmp(&file.at(block + item), &tag, sizeof tag) != 0; item += 12 + length)
    std::memcpy(&length, &file.at(block + item + 4), sizeof length);
  return item + 12;
}

// Each is finite, and was restored or imported with code 0 before; none makes sense as a calibration.
TEST_P(CalibratedImageFile, ACalibrationThatMakesNoSenseIsRefusedOnEveryRoad) {
  constexpr size_t kRecord = 248, kPixelsPerUnit = kRecord + 32, kZReference = kRecord + 64,
                   kExtraValue = kRecord + 72, kRelativePose = kRecord + 112,
                   kCameraTranslationX = kRelativePose + 2 * 128 + 3 * 8;
  struct Damage {
    const char* what;
    int64_t mode;
    std::function<void()> edit;
  };
  const Damage damages[] = {
      {"a pixel size of 1e-300", Q_UNIFORM_TRANSFORMATION,
       [&] {
         Patch(kPixelsPerUnit, std::array{1e300, 1e300});
       }},
      {"a pixel size of 1e300", Q_UNIFORM_TRANSFORMATION,
       [&] {
         Patch(kPixelsPerUnit, std::array{1e-300, 1e-300});
       }},
      {"a pixel size beyond what QcalUniform takes", Q_UNIFORM_TRANSFORMATION,
       [&] {
         Patch(kPixelsPerUnit, std::array{1e-152, 1e-152});
       }},
      {"a camera far beyond any measure", Q_PINHOLE_CAMERA, [&] { Patch(kCameraTranslationX, 1e306); }},
      {"a Z reference that is no number", Q_UNIFORM_TRANSFORMATION, [&] { Patch(kZReference, double{NAN}); }},
      {"an extra value at infinity", Q_PLANAR_PERSPECTIVE, [&] { Patch(kExtraValue, double{INFINITY}); }},
      {"a perspective calibration with status 3", Q_PLANAR_PERSPECTIVE,
       [&] { Patch(EmbeddedPayloadOf(ReadFile(path_), 62), int64_t{Q_STATUS_NOT_CALIBRATED}); }},
      {"a focal scale that its control refuses", Q_PINHOLE_CAMERA,
       [&] { Patch(EmbeddedPayloadOf(ReadFile(path_), 50), -1000.0); }},
      {"a reflected relative system", Q_PLANAR_PERSPECTIVE,
       [&] {
         PatchPose(kRelativePose, [](std::array<double, 16>& matrix) {
           for (size_t i = 0; i < 12; ++i)
             matrix[i] = i % 4 == 3 ? matrix[i] : -matrix[i];
         });
       }},
  };
  const SceneContext target = Calibrated(Q_PINHOLE_CAMERA);
  const Observations before = Observe(target);
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    ExportImageOf(Calibrated(damage.mode));
    damage.edit();
    EXPECT_EQ(RestoreFromFile(path_), Q_NULL);
    EXPECT_TRUE(Refused("Invalid calibration file.", Q_ERROR_INVALID_STREAM));
    StreamFile(path_, Q_LOAD, target);
    EXPECT_TRUE(Refused("Invalid calibration stream.", Q_ERROR_INVALID_STREAM));
    EXPECT_EQ(Import(), Q_NULL);
    EXPECT_TRUE(Refused("The calibration in the image file is damaged.", Q_ERROR_INVALID_STREAM));
  }
  EXPECT_TRUE(Agree(Observe(target), before));
}

TEST_P(CalibratedImageFile, WhatCannotBeRestoredLeavesTheContextAsItWas) {
  constexpr size_t kTable2Size = 240, kStreamOffset = 244, kRecord = 248;
  constexpr size_t kInverseScaleX = kRecord + 32, kRelativeZ = kRecord + 112 + 11 * 8;
  const SceneContext target = Calibrated(Q_PINHOLE_CAMERA);
  const Observations before = Observe(target);
  const auto expectRefusal = [&](const char* message) {
    StreamFile(path_, Q_LOAD, target);
    EXPECT_TRUE(Refused(message, Q_ERROR_INVALID_STREAM));
    EXPECT_TRUE(Agree(Observe(target), before));
  };
  const auto expectDamage = [&](int64_t mode, size_t offset, auto value, bool whole = false) {
    SCOPED_TRACE(offset);
    const SceneContext context = Calibrated(mode);
    if (whole)
      ExportImageOf(context);
    else
      ExportRegionOf(context);
    Patch(offset, value);
    expectRefusal("Invalid calibration stream.");
    EXPECT_EQ(Import(), Q_NULL);
    EXPECT_EQ(TakeError().code, Q_ERROR_INVALID_STREAM);
  };
  expectDamage(Q_PLANAR_PERSPECTIVE, kTable2Size, int32_t{1 << 20});
  expectDamage(Q_PLANAR_PERSPECTIVE, kTable2Size, int32_t{1000});  // It cuts the stream short.
  expectDamage(Q_PLANAR_PERSPECTIVE, kTable2Size, std::array<int32_t, 2>{600, 0});
  expectDamage(Q_PLANAR_PERSPECTIVE, kStreamOffset, int32_t{1 << 20});
  expectDamage(Q_UNIFORM_TRANSFORMATION, kInverseScaleX, 0.0);
  expectDamage(Q_UNIFORM_TRANSFORMATION, kInverseScaleX + 7, uint8_t{0}, true);  // Its exponent is lost.
  expectDamage(Q_PINHOLE_CAMERA, kRelativeZ - 11 * 8, 1e306);  // a rotation that is no rotation

  // The first region's context is uniform. The second's has become uniform since the region was associated,
  // which only its loaded stream shows.
  const SceneContext uniform = Calibrated(Q_UNIFORM_TRANSFORMATION);
  const SceneContext becameUniform = Calibrated(Q_PLANAR_PERSPECTIVE);
  const OwnedId regions[] = {ExportRegionOf(uniform), ExportRegionOf(becameUniform)};
  QcalSaveA(path_.c_str(), uniform, Q_DEFAULT);
  StreamFile(path_, Q_LOAD, becameUniform);
  for (const OwnedId& region : regions) {
    QbufExport(path_.c_str(), region, kCalibrated);
    Patch(kRelativeZ, 0.5);
    expectRefusal(
        "with a 3d relative coordinate system; use QbufImport() with Q_QVL+Q_WITH_CALIBRATION instead.");
    EXPECT_NE(Import(), Q_NULL);
  }

  WriteWithLibTiff(path_, Samples::Random(4, 4, 1, 8));
  expectRefusal("Invalid calibration stream.");
  EXPECT_EQ(StreamFile(path_, Q_INQUIRE_CALIBRATION_MODE), 0);
}

// The tool and the camera that a restore takes from the image stay mounted as they were on it, though its
// context has since remounted the camera.
TEST_P(CalibratedImageFile, KeepsTheImagesCameraOnItsToolWhenTheToolMoves) {
  const SceneContext context = Calibrated(Q_PINHOLE_CAMERA);
  const OwnedId image = NewImage();
  QcalAssociate(context, image, Q_DEFAULT);
  QcalControlInt64(context, Q_TOOL_LINK, Q_DISABLE);
  QcalSetCoordinateSystem(context, Q_CAMERA_FRAME_SYSTEM, Q_CAMERA_FRAME_SYSTEM, Q_POSE_TRANSLATION, Q_NULL,
                          3, 0, 0, Q_DEFAULT);
  QcalControlInt64(context, Q_TOOL_LINK, Q_ENABLE);
  QbufExport(path_.c_str(), image, kCalibrated);
  const Observations ofImage = ObserveConversions(image);
  ASSERT_FALSE(Agree(ObserveConversions(context), ofImage));

  const OwnedId fromFile = RestoreFromFile(path_);
  const SceneContext target = Calibrated(Q_PINHOLE_CAMERA);
  ASSERT_EQ(StreamFile(path_, Q_LOAD, target), 0);
  for (const QVL_ID restored : {QVL_ID{fromFile}, QVL_ID{target}}) {
    ASSERT_TRUE(Agree(ObserveConversions(restored), ofImage));
    // Placed where it already is, the tool takes the camera nowhere.
    QcalSetCoordinateSystem(restored, Q_TOOL_COORDINATE_SYSTEM, Q_TOOL_COORDINATE_SYSTEM, Q_POSE_TRANSLATION,
                            Q_NULL, 0, 0, 0, Q_DEFAULT);
    EXPECT_TRUE(Agree(ObserveConversions(restored), ofImage));
  }
}

// The restored context converts the region's pixels, and a displacement measures in them too.
TEST_P(CalibratedImageFile, DisplacesTheCameraOfARegionInTheRegionsPixels) {
  const OwnedId restored = RestoredRegionOfACamera();
  const Scene moved({.distortion = 0.1, .distance = 560, .tiltDegrees = -22, .rollDegrees = 130});
  PointPairs inRegion = InRegion(moved);
  QcalControlInt64(restored, Q_POSE_THRESHOLD_TYPE, Q_PIXEL_DISTANCE);
  QcalControlDouble(restored, Q_POSE_THRESHOLD, 2);
  for (const int64_t outliers : {0, 5}) {
    QcalControlInt64(restored, Q_POSE_OUTLIER_COUNT, outliers);
    QcalList(restored, inRegion.pixelX.data(), inRegion.pixelY.data(), inRegion.worldX.data(),
             inRegion.worldY.data(), nullptr, inRegion.size(), Q_DISPLACE_CAMERA_COORD, Q_DEFAULT);
    ASSERT_EQ(QcalInquire(restored, Q_RUN_STATUS, nullptr), Q_STATUS_CALIBRATED);
    const Vec2 world = ConvertedInRegion(restored, moved, {33, 71});
    EXPECT_NEAR(world.x, 33, 1e-6) << outliers;
    EXPECT_NEAR(world.y, 71, 1e-6) << outliers;
  }
}

// The principal point that such a context reports, and takes, is one of the calibrated image.
TEST_P(CalibratedImageFile, CalibratesARegionAboutAPrincipalPointOfTheCalibratedImage) {
  const OwnedId restored = RestoredRegionOfACamera();
  const Scene moved({.distortion = 0.05, .distance = 560, .tiltDegrees = -22, .rollDegrees = 130});
  PointPairs inRegion = InRegion(moved);
  Vec2 principal;
  QcalInquire(restored, Q_CAMERA_PRINCIPAL_X, &principal.x);
  QcalInquire(restored, Q_CAMERA_PRINCIPAL_Y, &principal.y);
  ASSERT_NEAR(principal.x, moved.principalPoint().x, 1e-12);
  ASSERT_NEAR(principal.y, moved.principalPoint().y, 1e-12);
  QcalControlDouble(restored, Q_CAMERA_PRINCIPAL_X, principal.x);
  QcalControlDouble(restored, Q_CAMERA_PRINCIPAL_Y, principal.y);
  QcalList(restored, inRegion.pixelX.data(), inRegion.pixelY.data(), inRegion.worldX.data(),
           inRegion.worldY.data(), nullptr, inRegion.size(), Q_DEFAULT, Q_DEFAULT);
  ASSERT_EQ(QcalInquire(restored, Q_RUN_STATUS, nullptr), Q_STATUS_CALIBRATED);

  double focalScale = 0, meanError = 0;
  QcalInquire(restored, Q_CAMERA_FOCAL_SCALE, &focalScale);
  QcalInquire(restored, Q_OVERALL_MEAN_PIXEL_ERROR, &meanError);
  EXPECT_NEAR(focalScale, 1500, 1e-6);
  EXPECT_LT(meanError, 1e-6);
  const Vec2 world = ConvertedInRegion(restored, moved, {33, 71});
  EXPECT_NEAR(world.x, 33, 1e-6);
  EXPECT_NEAR(world.y, 71, 1e-6);
}

// Without a principal point of its own, such a context finds the centre of a grid's image in its pixels.
TEST_P(CalibratedImageFile, CalibratesARegionAboutTheCentreOfItsGridImage) {
  const OwnedId restored = RestoredRegionOfACamera();
  QcalControlDouble(restored, Q_CAMERA_PRINCIPAL_X, Q_DEFAULT);
  QcalControlDouble(restored, Q_CAMERA_PRINCIPAL_Y, Q_DEFAULT);

  const Scene moved({.width = 320, .height = 256, .focal = 400, .tiltDegrees = 20, .grid = {4, 5, 50, 50}});
  const OwnedId grid(Render(moved, DotGrid(moved.grid(), 10)).ToBuffer());
  QcalGrid(restored, grid, 0, 0, 0, 4, 5, 50, 50, Q_DEFAULT, Q_DOT_GRID);
  ASSERT_EQ(QcalInquire(restored, Q_RUN_STATUS, nullptr), Q_STATUS_CALIBRATED);
  double meanError = 0;
  QcalInquire(restored, Q_OVERALL_MEAN_PIXEL_ERROR, &meanError);
  EXPECT_LT(meanError, 0.05);
  const Vec2 pixel = moved.Project({50, 100, 0});
  for (const QVL_ID id : {QVL_ID{restored}, QVL_ID{grid}}) {
    double x = pixel.x, y = pixel.y;
    QcalTransformCoordinateList(id, Q_FROM_PIXELS, 1, &x, &y, &x, &y);
    EXPECT_NEAR(x, 50, 0.05);
    EXPECT_NEAR(y, 100, 0.05);
  }
  EXPECT_TRUE(Agree(Observe(RestoreFromMemory(SaveToMemory(restored))), Observe(restored)));
}

}  // namespace
}  // namespace qvl::test
