// Converted points and corrected pixels stay what they were, to the last bit, whatever road a faster
// implementation takes. Each figure is a hash of every output; it was taken from the plain scalar code.

#include <bit>
#include <cstring>
#include <limits>

#include "transform/calibrated_scene.h"

namespace qvl::test {
namespace {

constexpr double kUnconvertible = std::numeric_limits<double>::max();

// FNV-1a over the bytes of the values.
template <typename Value>
uint64_t HashOf(const std::vector<Value>& values) {
  uint64_t hash = 0xcbf29ce484222325;
  for (const Value value : values) {
    unsigned char bytes[sizeof(Value)];
    std::memcpy(bytes, &value, sizeof(Value));
    for (const unsigned char byte : bytes)
      hash = (hash ^ byte) * 0x100000001b3;
  }
  return hash;
}

// Pixels over the image and beyond it, at odd fractions, an odd number of them so that no vector length
// divides it.
std::vector<double> PixelPairs(const Scene& scene) {
  std::vector<double> pairs;
  for (int y = -13; y < scene.height() + 13; y += 7)
    for (int x = -11; x < scene.width() + 11; x += 5)
      pairs.insert(pairs.end(), {x + 0.37 * (y % 3), y - 0.21 * (x % 4)});
  pairs.resize(pairs.size() / 2 % 2 == 0 ? pairs.size() - 2 : pairs.size());
  return pairs;
}

struct PointCase {
  const char* name;
  int64_t mode;
  Scene scene;
  uint64_t toWorld;     // pixel pairs to world
  uint64_t toPixel;     // those world points back to pixels
  uint64_t farToPixel;  // world points far beyond the view, up to its horizon and behind the camera
};

// A lattice over twenty times the box of the world points that were seen.
std::vector<double> FarWorldPairs(const std::vector<double>& world) {
  double low[2] = {kUnconvertible, kUnconvertible}, high[2] = {-kUnconvertible, -kUnconvertible};
  for (size_t i = 0; i < world.size(); ++i) {
    if (world[i] != kUnconvertible) {
      low[i % 2] = std::min(low[i % 2], world[i]);
      high[i % 2] = std::max(high[i % 2], world[i]);
    }
  }
  std::vector<double> pairs;
  for (int row = -20; row <= 20; ++row)
    for (int column = -18; column <= 18; ++column)
      pairs.insert(pairs.end(), {(low[0] + high[0]) / 2 + column * (high[0] - low[0]) / 1.8,
                                 (low[1] + high[1]) / 2 + row * (high[1] - low[1]) / 2.0});
  return pairs;
}

class UnchangedPoints : public ApiTest, public testing::WithParamInterface<int> {};

TEST_P(UnchangedPoints, ConvertToTheSameBits) {
  QvlSetThreadLimit(GetParam());
  const PointCase cases[] = {
      {"perspective", Q_PLANAR_PERSPECTIVE, SceneFor(Q_PLANAR_PERSPECTIVE), 13643370534946877217U,
       16994119458860808380U, 4169165681082742841U},
      {"perspective up to the horizon", Q_PLANAR_PERSPECTIVE, HorizonScene(), 1944927658785716417U,
       3989885447853413166U, 5226003942645526768U},
      {"camera", Q_PINHOLE_CAMERA, SceneFor(Q_PINHOLE_CAMERA), 10230477890413442834U, 7517802114307687223U,
       3425077056755751834U},
      {"camera with a barrel lens", Q_PINHOLE_CAMERA,
       Scene(Small({.distortion = -0.15, .tiltDegrees = 25, .rollDegrees = 12})), 7092579552049907808U,
       695345090398202186U, 8230773365315378421U},
      {"camera up to the horizon", Q_PINHOLE_CAMERA, HorizonScene(), 15232300876488909477U,
       4606058153903630290U, 7785678665453117685U},
  };
  for (const PointCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SceneContext context = Calibrated(c.mode, c.scene);
    const std::vector<double> pixels = PixelPairs(c.scene);
    const int64_t count = std::ssize(pixels) / 2;

    std::vector<double> world(pixels.size());
    QcalTransformCoordinateList(context, Q_FROM_PIXELS + Q_POINT_PAIRS, count, pixels.data(), nullptr,
                                world.data(), nullptr);
    EXPECT_EQ(HashOf(world), c.toWorld) << std::hex << HashOf(world);
    // A camera sees nothing beyond its horizon; the plane's homography maps it behind.
    EXPECT_EQ(std::ranges::count(world, kUnconvertible) > 0,
              c.mode == Q_PINHOLE_CAMERA && c.scene.setup().tiltDegrees == 80);

    // Points that did not convert go back as they came, as the largest double.
    std::vector<double> back = world;
    QcalTransformCoordinateList(context, Q_TO_PIXELS + Q_POINT_PAIRS, count, back.data(), nullptr,
                                back.data(), nullptr);
    EXPECT_EQ(HashOf(back), c.toPixel) << std::hex << HashOf(back);

    std::vector<double> far = FarWorldPairs(world);
    QcalTransformCoordinateList(context, Q_TO_PIXELS + Q_POINT_PAIRS, std::ssize(far) / 2, far.data(),
                                nullptr, far.data(), nullptr);
    EXPECT_EQ(HashOf(far), c.farToPixel) << std::hex << HashOf(far);

    // Separate arrays give the same values as pairs.
    std::vector<double> x(count), y(count), worldX(count), worldY(count);
    for (int64_t i = 0; i < count; ++i)
      std::tie(x[i], y[i]) = std::pair(pixels[2 * i], pixels[2 * i + 1]);
    QcalTransformCoordinateList(context, Q_FROM_PIXELS, count, x.data(), y.data(), worldX.data(),
                                worldY.data());
    for (int64_t i = 0; i < count; ++i) {
      ASSERT_EQ(std::bit_cast<uint64_t>(worldX[i]), std::bit_cast<uint64_t>(world[2 * i])) << i;
      ASSERT_EQ(std::bit_cast<uint64_t>(worldY[i]), std::bit_cast<uint64_t>(world[2 * i + 1])) << i;
    }
  }
  QvlSetThreadLimit(0);
}

INSTANTIATE_TEST_SUITE_P(, UnchangedPoints, testing::Values(1, 0),
                         [](const auto& threads) { return threads.param == 1 ? "OneThread" : "AllThreads"; });

struct CorrectionCase {
  int64_t model;
  int64_t interpolation;
  int64_t mode;
  uint64_t pixels;
};

// An 8-bit picture with edges in every direction and smooth shading between them.
OwnedId TexturedImage(const Scene& scene, QVL_ID context) {
  std::vector<uint8_t> samples;
  for (int y = 0; y < scene.height(); ++y)
    for (int x = 0; x < scene.width(); ++x)
      samples.push_back(static_cast<uint8_t>((x * 3 + y * 5) % 200 + ((x / 9 + y / 7) % 2) * 55));
  OwnedId image = NewBuffer(Q_IMAGE, scene.width(), 8 + Q_UNSIGNED, samples);
  QcalAssociate(context, image, Q_DEFAULT);
  return image;
}

class UnchangedCorrection : public ApiTest, public testing::WithParamInterface<int> {};

TEST_P(UnchangedCorrection, GivesTheSamePixels) {
  QvlSetThreadLimit(GetParam());
  const CorrectionCase cases[] = {
      {Q_PINHOLE_CAMERA, Q_INTERPOLATE_BILINEAR, Q_FIT_INSIDE, 2913737583059973506U},
      {Q_PINHOLE_CAMERA, Q_INTERPOLATE_BILINEAR, Q_FIT_WHOLE, 2131453349501103445U},
      {Q_PINHOLE_CAMERA, Q_INTERPOLATE_NEAREST, Q_FIT_INSIDE, 5632719383504429146U},
      {Q_PINHOLE_CAMERA, Q_INTERPOLATE_NEAREST, Q_FIT_WHOLE, 16948889646073420520U},
      {Q_PINHOLE_CAMERA, Q_INTERPOLATE_BICUBIC, Q_FIT_INSIDE, 10941839969459545351U},
      {Q_PINHOLE_CAMERA, Q_INTERPOLATE_BICUBIC, Q_FIT_WHOLE, 11021492893569058940U},
      {Q_PLANAR_PERSPECTIVE, Q_INTERPOLATE_BILINEAR, Q_FIT_INSIDE, 11055162096265006702U},
      {Q_PLANAR_PERSPECTIVE, Q_INTERPOLATE_BILINEAR, Q_FIT_WHOLE, 6426786169370049346U},
  };
  for (const CorrectionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << ", interpolation " << c.interpolation
                                    << ", mode " << c.mode);
    const Scene scene = SceneFor(c.model);
    const SceneContext context = Calibrated(c.model, scene);
    const OwnedId source = TexturedImage(scene, context);
    // Twice: once as the maps are made, once through the kept maps.
    const OwnedId corrected = NewImage(151, 117);
    for (int pass = 0; pass < 2; ++pass) {
      QcalTransformImage(source, corrected, Q_DEFAULT, c.interpolation, Q_DEFAULT, Q_DEFAULT + c.mode);
      EXPECT_EQ(HashOf(SamplesOf<uint8_t>(corrected)), c.pixels)
          << std::hex << HashOf(SamplesOf<uint8_t>(corrected));
    }
  }
  QvlSetThreadLimit(0);
}

INSTANTIATE_TEST_SUITE_P(, UnchangedCorrection, testing::Values(1, 0),
                         [](const auto& threads) { return threads.param == 1 ? "OneThread" : "AllThreads"; });

}  // namespace
}  // namespace qvl::test
