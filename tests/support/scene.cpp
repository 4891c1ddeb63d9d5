/*
 * Computes where a pinhole camera with one radial distortion term sees world points, and which way
 * its pixels look. The setup becomes a world-to-camera motion, given or composed from distance,
 * tilt and roll, and its inverse is kept beside it. Project uses the first and solves the
 * distortion by iteration; Ray has the closed form, and Unproject carries that ray into the world
 * with the second. RandomSource supplies the repeatable noise that WithNoise adds to observed
 * pixels.
 */
#include "support/scene.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace qvl::test {
namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180;

Vec3 Rotate(const std::array<double, 9>& r, Vec3 p) {
  return {r[0] * p.x + r[1] * p.y + r[2] * p.z, r[3] * p.x + r[4] * p.y + r[5] * p.z,
          r[6] * p.x + r[7] * p.y + r[8] * p.z};
}

Motion PlaceCamera(const SceneSetup& setup) {
  const Vec3 target = setup.lookAt.value_or(setup.grid.Centre());
  // The product below reads from right to left: the target moves to the origin, the world tilts
  // about a line in the plane Z = 0, rolls about the optical axis, then moves out along z. The
  // target so ends at (0, 0, distance) whatever the angles.
  const double axis = setup.tiltAxisDegrees * kRadiansPerDegree;
  return Motion::Shift({0, 0, setup.distance}) * Motion::Turn({0, 0, 1}, setup.rollDegrees) *
         Motion::Turn({std::cos(axis), std::sin(axis), 0}, setup.tiltDegrees) *
         Motion::Shift({-target.x, -target.y, -target.z});
}

// The factor s with s + k r^2 s^3 = 1, by Newton's method.
double DistortionFactor(double k, double squaredRadius) {
  // Distorted = s * ideal, put into the distortion model, gives this cubic. For c = 0.1 the steps
  // run 1, 0.9231, 0.9217. Below c = -4/27 it has no positive root, so k and the radius must stay
  // within that.
  constexpr int kIterations = 30;
  const double c = k * squaredRadius;
  double s = 1;
  for (int i = 0; i < kIterations; ++i)
    s -= (s + c * s * s * s - 1) / (1 + 3 * c * s * s);
  return s;
}

}  // namespace

double Distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }
double Distance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

Motion Motion::Turn(Vec3 axis, double degrees) {
  const double length = Distance(axis, Vec3{});
  const double x = axis.x / length, y = axis.y / length, z = axis.z / length;
  const double c = std::cos(degrees * kRadiansPerDegree), s = std::sin(degrees * kRadiansPerDegree);
  const double v = 1 - c;
  // Rodrigues' formula, which needs the unit axis made above; an axis of length 0 gives NaNs. A
  // turn of 90 degrees about z takes (1, 0, 0) to (0, 1, 0), which is clockwise where y points
  // down.
  return {.rotation = {c + x * x * v, x * y * v - z * s, x * z * v + y * s,  //
                       x * y * v + z * s, c + y * y * v, y * z * v - x * s,  //
                       x * z * v - y * s, y * z * v + x * s, c + z * z * v}};
}

Vec3 Motion::operator()(Vec3 point) const {
  const Vec3 turned = Rotate(rotation, point);
  return {turned.x + translation.x, turned.y + translation.y, turned.z + translation.z};
}

Motion Motion::Inverse() const {
  const auto& r = rotation;
  // The transpose inverts only a pure rotation, so a matrix with scale or shear must not get in
  // here.
  Motion inverse{.rotation = {r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]}};
  inverse.translation = Rotate(inverse.rotation, {-translation.x, -translation.y, -translation.z});
  return inverse;
}

Motion operator*(const Motion& left, const Motion& right) {
  // left(right(p)) = L R p + (L t + u), with t the right translation and u the left one: the
  // bracket is the left motion applied to t.
  Motion product{.rotation = {}, .translation = left(right.translation)};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      for (int k = 0; k < 3; ++k)
        product.rotation[3 * row + column] += left.rotation[3 * row + k] * right.rotation[3 * k + column];
  return product;
}

double DegreesBetween(const Motion& a, const Motion& b) {
  const auto r = (a * b.Inverse()).rotation;
  // The antisymmetric part has length 2 sin and the trace less 1 is 2 cos. Their atan2 stays
  // accurate near 0 and 180 degrees, where an arccosine would lose digits. Translations play no
  // part.
  const double twiceSine = std::hypot(r[7] - r[5], r[2] - r[6], r[3] - r[1]);
  return std::atan2(twiceSine, r[0] + r[4] + r[8] - 1) / kRadiansPerDegree;
}

std::vector<Vec3> GridLayout::Points() const {
  std::vector<Vec3> points;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column)
      points.push_back(At(row, column));
  return points;
}

void PointPairs::Add(Vec2 pixel, Vec3 world) {
  pixelX.push_back(pixel.x);
  pixelY.push_back(pixel.y);
  worldX.push_back(world.x);
  worldY.push_back(world.y);
  worldZ.push_back(world.z);
}

PointPairs PointPairs::WithNoise(double sigmaPixels, uint64_t seed) const {
  RandomSource random(seed);
  PointPairs noisy = *this;
  for (int64_t i = 0; i < size(); ++i) {
    noisy.pixelX[i] += random.Gaussian(sigmaPixels);
    noisy.pixelY[i] += random.Gaussian(sigmaPixels);
  }
  return noisy;
}

// The inverse relies on worldToCamera_ being declared, and so initialised, before cameraToWorld_.
// With pixel centres at integers, the middle of 1280 columns is 639.5.
Scene::Scene(const SceneSetup& setup)
    : setup_(setup),
      principalPoint_(setup.principalPoint.value_or(Vec2{(setup.width - 1) / 2.0, (setup.height - 1) / 2.0})),
      worldToCamera_(setup.worldToCamera.value_or(PlaceCamera(setup))),
      cameraToWorld_(worldToCamera_.Inverse()) {}

Scene Scene::SeenFrom(const Motion& worldToCamera) const {
  SceneSetup moved = setup_;
  moved.worldToCamera = worldToCamera;
  return Scene(moved);
}

Vec2 Scene::Project(Vec3 world) const {
  const Vec3 point = worldToCamera_(world);
  const double x = point.x / point.z, y = point.y / point.z;
  const double scale = setup_.focal * DistortionFactor(setup_.distortion, x * x + y * y);
  return {principalPoint_.x + scale * x, principalPoint_.y + setup_.aspect * scale * y};
}

Vec3 Scene::Ray(Vec2 pixel) const {
  const double x = (pixel.x - principalPoint_.x) / setup_.focal;
  const double y = (pixel.y - principalPoint_.y) / (setup_.focal * setup_.aspect);
  const double factor = 1 + setup_.distortion * (x * x + y * y);
  return {factor * x, factor * y, 1};
}

Vec2 Scene::Unproject(Vec2 pixel) const {
  const Vec3 ray = Rotate(cameraToWorld_.rotation, Ray(pixel));
  const Vec3 eye = cameraToWorld_.translation;
  // A ray parallel to the plane gives an infinite depth and one that points away a negative depth.
  // The negated test below also catches a NaN.
  const double depth = -eye.z / ray.z;
  if (!(depth > 0 && std::isfinite(depth)))
    return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  return {eye.x + depth * ray.x, eye.y + depth * ray.y};
}

PointPairs Scene::Observe(const std::vector<Vec3>& worldPoints) const {
  PointPairs pairs;
  for (const Vec3 world : worldPoints)
    pairs.Add(Project(world), world);
  return pairs;
}

// SplitMix64.
uint64_t RandomSource::Bits() {
  uint64_t z = state_ += 0x9E3779B97F4A7C15;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
  return z ^ (z >> 31);
}

double RandomSource::Uniform(double low, double high) {
  // The top 53 bits fill a double's precision exactly, giving a fraction from 0 up to but not
  // including 1.
  return low + (high - low) * static_cast<double>(Bits() >> 11) * 0x1p-53;
}

double RandomSource::Gaussian(double sigma) {
  // Box-Muller, taking two draws for each number. 1 - Uniform lies above 0, which keeps the
  // logarithm finite.
  const double radius = std::sqrt(-2 * std::log(1 - Uniform(0, 1)));
  return sigma * radius * std::cos(Uniform(0, 2 * std::numbers::pi));
}

}  // namespace qvl::test
