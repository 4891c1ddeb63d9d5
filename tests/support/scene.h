#pragma once

// A synthetic camera whose every parameter is known: the truth that calibrations are measured against.
// It shares no code with the library, so that a mistake cannot cancel itself out.
//
// Frames. Pixel centres lie at integers, x right and y down. The camera looks along its z axis, with x and
// y as in the image. The world is right-handed: seen squarely, X runs right, Y down and Z away.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qvl::test {

struct Vec2 {
  double x = 0;
  double y = 0;
};

struct Vec3 {
  double x = 0;
  double y = 0;
  double z = 0;
};

double Distance(Vec2 a, Vec2 b);
double Distance(Vec3 a, Vec3 b);

// A rigid motion p' = R p + t.
struct Motion {
  std::array<double, 9> rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major
  Vec3 translation;

  // A right-handed turn about an axis, of any length, through the origin.
  static Motion Turn(Vec3 axis, double degrees);
  static Motion Shift(Vec3 offset) { return {.translation = offset}; }

  Vec3 operator()(Vec3 point) const;
  Motion Inverse() const;
};

// The matrix product: `right` is applied first.
Motion operator*(const Motion& left, const Motion& right);

// The angle of the turn that takes one rotation to the other.
double DegreesBetween(const Motion& a, const Motion& b);

// Points on the plane Z = 0: the one in row r and column c lies at (c * columnSpacing, r * rowSpacing).
struct GridLayout {
  int rows = 9;
  int columns = 11;
  double rowSpacing = 20;
  double columnSpacing = 20;

  Vec3 At(double row, double column) const { return {column * columnSpacing, row * rowSpacing, 0}; }
  Vec3 Centre() const { return At((rows - 1) / 2.0, (columns - 1) / 2.0); }
  std::vector<Vec3> Points() const;  // row by row
};

// Pixel and world points, one array per coordinate as the library takes them.
struct PointPairs {
  std::vector<double> pixelX, pixelY;
  std::vector<double> worldX, worldY, worldZ;

  int64_t size() const { return static_cast<int64_t>(pixelX.size()); }
  Vec2 Pixel(int64_t i) const { return {pixelX[i], pixelY[i]}; }
  Vec3 World(int64_t i) const { return {worldX[i], worldY[i], worldZ[i]}; }
  void Add(Vec2 pixel, Vec3 world);

  // A copy with Gaussian noise on each pixel coordinate. A seed gives the same noise on every run.
  PointPairs WithNoise(double sigmaPixels, uint64_t seed = 1) const;
};

struct SceneSetup {
  int width = 1280;
  int height = 1024;
  double focal = 1500;                 // pixels, along x
  double aspect = 1;                   // the focal length along y over that along x
  std::optional<Vec2> principalPoint;  // the image centre unless given
  double distortion = 0;               // k in ideal = (1 + k |distorted|^2) distorted, both over focal
  double distance = 500;               // from the camera to `lookAt`, in world units
  double tiltDegrees = 0;              // between the optical axis and the world's Z axis
  double tiltAxisDegrees = 25;         // the line of the plane that it tilts about: 0 is X, 90 is Y
  double rollDegrees = 0;              // turns the picture clockwise on screen
  GridLayout grid;
  std::optional<Vec3> lookAt;           // the point on the optical axis; the grid's centre unless given
  std::optional<Motion> worldToCamera;  // when given, it replaces distance, tilt, roll and lookAt
};

class Scene {
 public:
  explicit Scene(const SceneSetup& setup = {});

  const SceneSetup& setup() const { return setup_; }
  const GridLayout& grid() const { return setup_.grid; }
  int width() const { return setup_.width; }
  int height() const { return setup_.height; }
  Vec2 principalPoint() const { return principalPoint_; }
  const Motion& worldToCamera() const { return worldToCamera_; }
  const Motion& cameraToWorld() const { return cameraToWorld_; }

  // The same camera somewhere else.
  Scene SeenFrom(const Motion& worldToCamera) const;

  // The pixel of a world point in front of the camera.
  Vec2 Project(Vec3 world) const;

  // The direction of a pixel's viewing ray in the camera's frame, with z = 1.
  Vec3 Ray(Vec2 pixel) const;

  // Where a pixel's ray meets the plane Z = 0. Not a number beyond the horizon.
  Vec2 Unproject(Vec2 pixel) const;

  PointPairs Observe(const std::vector<Vec3>& worldPoints) const;
  PointPairs GridPoints() const { return Observe(grid().Points()); }

 private:
  SceneSetup setup_;
  Vec2 principalPoint_;
  Motion worldToCamera_;
  Motion cameraToWorld_;
};

// Random numbers that are the same with every standard library.
class RandomSource {
 public:
  explicit RandomSource(uint64_t seed) : state_(seed) {}

  uint64_t Bits();
  double Uniform(double low, double high);
  double Gaussian(double sigma);

 private:
  uint64_t state_;
};

}  // namespace qvl::test
