// The 3D conversions compose their poses and matrices once per list, so they round differently from the plain
// formulas: the intersection H q / (r3 . q) with H = -h R' + t' r3, the projection of R p + t, and so on.
// Here those formulas are evaluated in long double, from the same poses and intrinsics, on random cameras
// and points, and the library must agree with them to within a few roundings of the quantities involved,
// scaled by how ill-conditioned each case is.

#include <cfloat>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>

#include "api/context/descriptor.h"
#include "api/context/resolve.h"
#include "models/camera/lens.h"
#include "transform/calibrated_scene.h"

namespace qvl::test {
namespace {

using Real = long double;

struct Vec3L {
  Real x = 0, y = 0, z = 0;
};

Vec3L Long(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3L operator+(Vec3L a, Vec3L b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3L operator*(Real s, Vec3L v) { return {s * v.x, s * v.y, s * v.z}; }
Real Dot(Vec3L a, Vec3L b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Real Norm(Vec3L v) { return std::sqrt(Dot(v, v)); }
Real Norm(Vec3 v) { return Norm(Long(v)); }
Real DistanceL(Vec3 a, Vec3L b) { return Norm(Long(a) + Real{-1} * b); }

// A pose as the conversions get it, applied exactly.
struct PoseL {
  std::array<Vec3L, 3> rows;
  Vec3L t;

  explicit PoseL(const Motion& m)
      : rows{{{m.rotation[0], m.rotation[1], m.rotation[2]},
              {m.rotation[3], m.rotation[4], m.rotation[5]},
              {m.rotation[6], m.rotation[7], m.rotation[8]}}},
        t(Long(m.translation)) {}
  Vec3L Rotate(Vec3L v) const { return {Dot(rows[0], v), Dot(rows[1], v), Dot(rows[2], v)}; }
  Vec3L operator()(Vec3L v) const { return Rotate(v) + t; }
};

constexpr Real kGrazing = 7.6152e-5L;
constexpr double kEpsilon = DBL_EPSILON;

// The worst error of a route, in units of the machine epsilon times each case's scale: the size of what
// enters its last sums, magnified by the case's condition.
struct Worst {
  const char* route;
  double bound;
  double ratio = 0;
  int cases = 0;

  void Add(Vec3 got, Vec3L expected, Real scale) {
    ratio = std::max(ratio, static_cast<double>(DistanceL(got, expected) / (kEpsilon * scale)));
    ++cases;
  }
};

// The motion that takes one system's coordinates to another's, as the library keeps it.
Motion PoseOf(QVL_ID id, int64_t from, int64_t to) {
  if (from == to)
    return {};
  double m[16] = {};
  const OwnedId matrix(QbufCreate(Q_ARRAY, 4, 4, 1, 64 + Q_FLOAT));
  QcalGetCoordinateSystem(id, from, to, Q_POSE_MATRIX_4X4, matrix, nullptr, nullptr, nullptr, nullptr);
  QbufRead(matrix, m);
  return {{m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]}, {m[3], m[7], m[11]}};
}

// One camera of a random kind, placed at random in front of a tilted relative plane.
class Camera {
 public:
  Camera(std::mt19937_64& random, const SceneContext& context) : context_(context) {
    const auto uniform = [&](double low, double high) {
      return std::uniform_real_distribution(low, high)(random);
    };
    focal = std::exp(uniform(std::log(500.0), std::log(50000.0)));
    aspect = uniform(0.97, 1.03);
    width = std::min(uniform(640, 8000), 2.5 * focal);
    height = width * uniform(0.5, 1);
    principal = {width * uniform(0.45, 0.55), height * uniform(0.45, 0.55)};
    const double edge = std::hypot(width, height) / (2 * focal);
    distortion = uniform(-0.15, 0.15) / (edge * edge);
    distance = uniform(50, 5000);
    const double tilt = uniform(0, 70), tiltAxis = uniform(0, 360), roll = uniform(0, 360);

    QcalControlDouble(context, Q_CAMERA_FOCAL_SCALE, focal);
    QcalControlDouble(context, Q_CAMERA_ASPECT, aspect);
    QcalControlDouble(context, Q_CAMERA_PRINCIPAL_X, principal.x);
    QcalControlDouble(context, Q_CAMERA_PRINCIPAL_Y, principal.y);
    QcalControlDouble(context, Q_CAMERA_DISTORTION, distortion);
    const Vec3 away{uniform(-3, 3) * distance, uniform(-3, 3) * distance, uniform(-3, 3) * distance};
    context.SetPose(kCamera, kAbsolute,
                    Motion::Shift(away) * Motion::Turn({uniform(-1, 1), uniform(-1, 1), 1}, uniform(0, 180)));
    // The optical axis meets the plane at `distance`, and the origin lies somewhere near that point.
    const Vec3 alongPlane{uniform(-0.5, 0.5) * distance, uniform(-0.5, 0.5) * distance, 0};
    context.SetPose(kRelative, kCamera,
                    Motion::Shift({0, 0, distance}) *
                        Motion::Turn({std::cos(tiltAxis), std::sin(tiltAxis), 0}, tilt) *
                        Motion::Turn({0, 0, 1}, roll) * Motion::Shift(alongPlane));
  }

  Motion Pose(int64_t from, int64_t to) const { return PoseOf(context_, from, to); }

  Vec2 RandomPixel(std::mt19937_64& random) const {
    return {std::uniform_real_distribution(0.0, width)(random),
            std::uniform_real_distribution(0.0, height)(random)};
  }

  // The ideal normalised coordinates of a pixel, with z = 1.
  Vec3L Ray(Vec2 pixel) const {
    const Real u = (pixel.x - Real{principal.x}) / focal,
               v = (pixel.y - Real{principal.y}) / (focal * aspect);
    const Real factor = 1 + distortion * (u * u + v * v);
    return {factor * u, factor * v, 1};
  }

  // The pixel of a point in the camera system, through the lens as the model distorts.
  Vec3L Pixel(Vec3L inCamera) const {
    const Vec2 ideal{static_cast<double>(inCamera.x / inCamera.z),
                     static_cast<double>(inCamera.y / inCamera.z)};
    const Vec2 seen = VecOf(cal::DistortPoint(distortion, {ideal.x, ideal.y}));
    return {seen.x * Real{focal} + principal.x, seen.y * (Real{focal} * aspect) + principal.y, 0};
  }

  double focal, aspect, width, height, distortion, distance;
  Vec2 principal;

 private:
  static Vec2 VecOf(cal::Point2d p) { return {p.x, p.y}; }

  const SceneContext& context_;
};

// Converts a list through the library.
std::vector<Vec3> Convert(QVL_ID id, int64_t from, int64_t to, const std::vector<Vec3>& points, int64_t mode,
                          bool sourceZ, bool destinationZ) {
  std::vector<double> x, y, z;
  for (const Vec3& p : points)
    x.push_back(p.x), y.push_back(p.y), z.push_back(p.z);
  std::vector<double> outX(points.size()), outY(points.size()), outZ(points.size());
  QcalTransformCoordinate3dList(id, from, to, std::ssize(points), x.data(), y.data(),
                                sourceZ ? z.data() : nullptr, outX.data(), outY.data(),
                                destinationZ ? outZ.data() : nullptr, mode);
  std::vector<Vec3> out;
  for (size_t i = 0; i < points.size(); ++i)
    out.push_back({outX[i], outY[i], destinationZ ? outZ[i] : 0});
  return out;
}

class Points3dAccuracy : public ApiTest {
 protected:
  const Scene scene = SceneFor(Q_PINHOLE_CAMERA);
  const SceneContext context = Calibrated(Q_PINHOLE_CAMERA, scene);
};

TEST_F(Points3dAccuracy, AgreesWithThePlainFormulasToWithinTheirCondition) {
  constexpr int kCameras = 250, kPointsPerCamera = 16;
  constexpr int64_t kWorldSystems[] = {kAbsolute, kRelative, kCamera};
  std::mt19937_64 random(20261229);
  // On a million and more cases of each of the first six routes the worst errors were 7.8, 2.0, 2.5, 0.95,
  // 1.1 and 1.05 of these units, and on 400,000 of each of the last three 0.93, 0.42 and 2.8. The bounds
  // leave room for other seeds and compilers, and still catch an error of one part in 1e14.
  Worst toPlane{"pixel to world on the plane", 32}, toDirection{"pixel to unit direction", 8},
      toLongDirection{"pixel to direction, not normalised", 8}, toPixel{"world to pixel", 4},
      toWorld{"world to world", 4}, correctedToWorld{"corrected pixel to world", 4},
      rayToPixel{"direction to pixel", 4}, toCorrected{"world to corrected pixel", 4},
      rayToCorrected{"direction to corrected pixel", 16};

  for (int c = 0; c < kCameras; ++c) {
    const Camera camera(random, context);
    const int64_t system = kWorldSystems[c % 3];
    const int64_t other = kWorldSystems[(c + 1 + c / 3 % 2) % 3];
    SCOPED_TRACE(testing::Message() << "camera " << c << ", f " << camera.focal << ", system " << system);

    // A pixel's ray meets the relative plane at H q / (r3 . q), with H = -h R' + t' r3.
    const PoseL cameraInRelative(camera.Pose(kCamera, kRelative)), toSystem(camera.Pose(kCamera, system));
    const Vec3L r3 = cameraInRelative.rows[2];
    const Real h = cameraInRelative.t.z;
    std::vector<Vec3> pixels;
    std::vector<Vec3L> onPlane, directions, longDirections;
    std::vector<Real> planeScales;
    for (int attempt = 0; std::ssize(pixels) < kPointsPerCamera; ++attempt) {
      ASSERT_LT(attempt, 100 * kPointsPerCamera) << "the plane is out of sight";
      const Vec2 pixel = camera.RandomPixel(random);
      const Vec3L q = camera.Ray(pixel);
      const Real den = Dot(r3, q);
      if (den * den < 4 * Dot(q, q) * kGrazing || den * -h <= 0)
        continue;
      const Vec3L hq = -h * toSystem.Rotate(q) + den * toSystem.t;  // H q
      // The ray meets the plane at an angle whose sine is 1 / condition. A rounding of the ray moves the
      // point by its distance |h| condition, times condition again.
      const Real condition = Norm(q) / std::abs(den);
      pixels.push_back({pixel.x, pixel.y, 0});
      onPlane.push_back((1 / den) * hq);
      planeScales.push_back(Norm(toSystem.t) + Norm(cameraInRelative.t) +
                            std::abs(h) * condition * condition);
      directions.push_back((1 / Norm(q)) * toSystem.Rotate(q));
      longDirections.push_back(toSystem.Rotate(q));
    }
    const auto worlds = Convert(context, kPixel, system, pixels, Q_DEFAULT, false, true);
    const auto units = Convert(context, kPixel, system, pixels, Q_UNIT_DIRECTION_VECTOR, false, true);
    const auto longs =
        Convert(context, kPixel, system, pixels, Q_UNIT_DIRECTION_VECTOR + Q_SKIP_NORMALIZATION, false, true);
    for (int i = 0; i < kPointsPerCamera; ++i) {
      toPlane.Add(worlds[i], onPlane[i], planeScales[i]);
      toDirection.Add(units[i], directions[i], 1);
      toLongDirection.Add(longs[i], longDirections[i], Norm(longDirections[i]));
    }

    // Points in front of the camera, off the plane, in one system; projected as R p + t, then through the
    // lens.
    const PoseL fromCamera(camera.Pose(kCamera, system)), toCamera(camera.Pose(system, kCamera));
    std::vector<Vec3> points;
    std::vector<Vec3L> seen;
    std::vector<Real> pixelScales;
    for (const Vec3& pixel : pixels) {
      const Real depth = camera.distance * std::uniform_real_distribution(0.3, 2.0)(random);
      const Vec3L inCamera = depth * camera.Ray({pixel.x, pixel.y});
      const Vec3L p = fromCamera(inCamera);
      points.push_back({static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z)});
      const Vec3L q = toCamera(Long(points.back()));
      seen.push_back(camera.Pixel(q));
      // A rounding of R p + t, divided by the depth and scaled to pixels, and the principal point's.
      pixelScales.push_back(camera.focal * (Norm(points.back()) + Norm(toCamera.t)) / q.z *
                                (1 + Norm(q) / q.z) +
                            Norm(Long({camera.principal.x, camera.principal.y, 0})));
    }
    const auto projected = Convert(context, system, kPixel, points, Q_DEFAULT, true, false);
    for (int i = 0; i < kPointsPerCamera; ++i)
      toPixel.Add(projected[i], seen[i], pixelScales[i]);

    // Directions are only turned into the camera system, then go through the lens as points do.
    std::vector<Vec3> rays;
    std::vector<Vec3L> raysSeen;
    std::vector<Real> rayScales;
    for (const Vec3L& direction : directions) {
      rays.push_back({static_cast<double>(direction.x), static_cast<double>(direction.y),
                      static_cast<double>(direction.z)});
      const Vec3L q = toCamera.Rotate(Long(rays.back()));
      raysSeen.push_back(camera.Pixel(q));
      rayScales.push_back(camera.focal * Norm(q) / q.z * (1 + Norm(q) / q.z) +
                          Norm(Long({camera.principal.x, camera.principal.y, 0})));
    }
    const auto rayPixels = Convert(context, system, kPixel, rays, Q_UNIT_DIRECTION_VECTOR, true, false);
    for (int i = 0; i < kPointsPerCamera; ++i)
      rayToPixel.Add(rayPixels[i], raysSeen[i], rayScales[i]);

    // The same points in another system.
    const PoseL between(camera.Pose(system, other));
    const auto moved = Convert(context, system, other, points, Q_DEFAULT, true, true);
    for (int i = 0; i < kPointsPerCamera; ++i)
      toWorld.Add(moved[i], between(Long(points[i])), Norm(points[i]) + Norm(between.t));

    // A corrected pixel shows P (x, y) on the relative plane, moved into the system as R q + t.
    const OwnedId image = NewImage(64, 48), corrected = NewImage(32, 24);
    QcalAssociate(context, image, Q_DEFAULT);
    QcalTransformImage(image, corrected, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT);
    if (!cal::GetAttachedDescriptor(corrected)) {  // a corner of a wide view may show no plane to correct
      TakeError();
      continue;
    }
    const cal::PlanarTransform2x3 plane = cal::GetAttachedDescriptor(corrected)->planarTransform;
    const PoseL fromPlane(PoseOf(corrected, kRelative, system));
    std::vector<Vec3> correctedPixels;
    std::vector<Vec3L> shown;
    std::vector<Real> shownScales;
    for (int i = 0; i < kPointsPerCamera; ++i) {
      const double x = std::uniform_real_distribution(0.0, 32.0)(random);
      const double y = std::uniform_real_distribution(0.0, 24.0)(random);
      correctedPixels.push_back({x, y, 0});
      const Real px = plane.m00 * Real{x} + plane.m01 * Real{y} + plane.m02;
      const Real py = plane.m10 * Real{x} + plane.m11 * Real{y} + plane.m12;
      shown.push_back(fromPlane({px, py, 0}));
      shownScales.push_back(std::abs(plane.m00 * x) + std::abs(plane.m01 * y) + std::abs(plane.m02) +
                            std::abs(plane.m10 * x) + std::abs(plane.m11 * y) + std::abs(plane.m12) +
                            Norm(fromPlane.t));
    }
    const auto fromCorrected = Convert(corrected, kPixel, system, correctedPixels, Q_DEFAULT, false, true);
    for (int i = 0; i < kPointsPerCamera; ++i)
      correctedToWorld.Add(fromCorrected[i], shown[i], shownScales[i]);

    // Back to corrected pixels: W (r00 x + r01 y + t0, r10 x + r11 y + t1) with the pose into the relative
    // system, and W of where a direction from the centre of projection meets the plane,
    // t_T - h (G v) / (g3 . v) with G = R_T R_s.
    const cal::PlanarTransform2x3 w = cal::GetAttachedDescriptor(corrected)->inversePlanarTransform;
    const auto applyW = [&](Real x, Real y) -> Vec3L {
      return {w.m00 * x + w.m01 * y + w.m02, w.m10 * x + w.m11 * y + w.m12, 0};
    };
    const Real wSize = std::abs(w.m00) + std::abs(w.m01) + std::abs(w.m10) + std::abs(w.m11);
    const Real wShift = std::abs(w.m02) + std::abs(w.m12);
    const PoseL intoPlane(PoseOf(corrected, system, kRelative)),
        centre(PoseOf(corrected, kCamera, kRelative));
    const PoseL raysToCamera(PoseOf(corrected, system, kCamera));
    std::vector<Vec3> onPlaneInSystem;
    std::vector<Vec3L> pixelsOfPoints, pixelsOfRays;
    std::vector<Real> pointScales, rayPlaneScales;
    for (int i = 0; i < kPointsPerCamera; ++i) {
      const Vec3L& s = shown[i];
      onPlaneInSystem.push_back(
          {static_cast<double>(s.x), static_cast<double>(s.y), static_cast<double>(s.z)});
      const Vec3 given = onPlaneInSystem.back();
      const Vec3L q = intoPlane({given.x, given.y, 0});  // the Z of a point is not read
      pixelsOfPoints.push_back(applyW(q.x, q.y));
      pointScales.push_back(wSize * (Norm(onPlaneInSystem.back()) + Norm(intoPlane.t)) + wShift);

      const Vec3L g = centre.Rotate(raysToCamera.Rotate(Long(rays[i])));
      const Real height = centre.t.z, condition = Norm(g) / std::abs(g.z);
      pixelsOfRays.push_back(applyW(centre.t.x - height * g.x / g.z, centre.t.y - height * g.y / g.z));
      rayPlaneScales.push_back(wSize * (Norm(centre.t) + std::abs(height) * condition * condition) + wShift);
    }
    // The plane test of world points would refuse another system than the relative one.
    QvlSetParameterChecking(0);
    const auto pointPixels = Convert(corrected, system, kPixel, onPlaneInSystem, Q_DEFAULT, false, false);
    QvlSetParameterChecking(1);
    const auto rayPlanePixels =
        Convert(corrected, system, kPixel, rays, Q_UNIT_DIRECTION_VECTOR, true, false);
    for (int i = 0; i < kPointsPerCamera; ++i) {
      toCorrected.Add(pointPixels[i], pixelsOfPoints[i], pointScales[i]);
      if (rayPlanePixels[i].x != DBL_MAX)
        rayToCorrected.Add(rayPlanePixels[i], pixelsOfRays[i], rayPlaneScales[i]);
    }
  }

  for (const Worst& worst : {toPlane, toDirection, toLongDirection, toPixel, toWorld, correctedToWorld,
                             rayToPixel, toCorrected, rayToCorrected}) {
    EXPECT_LE(worst.ratio, worst.bound) << worst.route << ", " << worst.cases << " cases";
  }
  EXPECT_GT(correctedToWorld.cases, kCameras * kPointsPerCamera / 2);
  EXPECT_GT(rayToCorrected.cases, kCameras * kPointsPerCamera / 2);
}

using Rows = std::array<double, 9>;  // row-major, as the library keeps rotations

Vec3 Turn(const Rows& m, Vec3 v) {
  return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
          m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

Rows Transposed(const Rows& m) { return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]}; }

Rows Product(const Rows& a, const Rows& b) {
  Rows product{};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column)
      product[3 * row + column] =
          a[3 * row] * b[column] + a[3 * row + 1] * b[3 + column] + a[3 * row + 2] * b[6 + column];
  }
  return product;
}

double SquaredLength(Vec3 v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// A ray is refused about 0.5 degrees from the edge of the view, where z^2 = |q|^2 k: z along the optical axis
// toward an ordinary pixel, along the relative plane's normal toward a corrected one. The roundings of the
// ray's turn decide the rays on that edge, so they must be those of the rule: the ray turned into the camera
// and its length there; for the plane, the turn into the camera and then into the plane, and the length of
// the ray as it was given.
TEST_F(Points3dAccuracy, DecidesTheEdgeOfTheViewByTheTurnThatTheRuleNames) {
  constexpr double k = 7.6152e-5;
  context.SetPose(kRelative, kAbsolute, Motion::Shift({30, -20, 15}) * Motion::Turn({1, 2, 6}, 35));
  const OwnedId image = NewImage(64, 48), corrected = NewImage(32, 24);
  QcalAssociate(context, image, Q_DEFAULT);
  QcalTransformImage(image, corrected, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT, Q_DEFAULT);
  ASSERT_NE(cal::GetAttachedDescriptor(corrected), nullptr);

  const Rows toCamera = PoseOf(context, kAbsolute, kCamera).rotation;
  const Rows throughCamera =
      Product(PoseOf(corrected, kCamera, kRelative).rotation, PoseOf(corrected, kAbsolute, kCamera).rotation);
  const Rows toPlane = PoseOf(corrected, kAbsolute, kRelative).rotation;
  const auto seen = [&](const Rows& turn, Vec3 ray, bool byGivenLength) {
    const Vec3 q = Turn(turn, ray);
    return q.z * q.z >= SquaredLength(byGivenLength ? ray : q) * k;
  };
  const struct {
    const char* name;
    QVL_ID id;
    Rows turn;
    std::function<bool(Vec3)> byTheRule, otherwise;
  } routes[] = {
      {"to an ordinary pixel", context, toCamera, [&](Vec3 ray) { return seen(toCamera, ray, false); },
       [&](Vec3 ray) { return seen(toCamera, ray, true); }},
      {"to a corrected pixel", corrected, throughCamera,
       [&](Vec3 ray) { return seen(throughCamera, ray, true); },
       [&](Vec3 ray) { return seen(toPlane, ray, true); }},
  };

  std::mt19937_64 random(31);
  const double edge = std::sqrt(k / (1 - k));  // z over the length of (x, y) on the edge
  for (const auto& route : routes) {
    SCOPED_TRACE(route.name);
    std::vector<Vec3> rays;
    std::vector<bool> expected;
    int decidedByTheRule = 0;
    for (int i = 0; i < 400000 && decidedByTheRule < 40; ++i) {
      const double around = std::uniform_real_distribution(0.0, 2 * std::numbers::pi)(random);
      const double off = std::uniform_real_distribution(-4e-15, 4e-15)(random);
      const Vec3 ray = Turn(Transposed(route.turn), {std::cos(around), std::sin(around), edge * (1 + off)});
      const bool byTheRule = route.byTheRule(ray);
      if (byTheRule != route.otherwise(ray) || rays.size() < 20) {
        decidedByTheRule += byTheRule != route.otherwise(ray) ? 1 : 0;
        rays.push_back(ray);
        expected.push_back(byTheRule);
      }
    }
    ASSERT_GT(decidedByTheRule, 4);

    const auto pixels = Convert(route.id, kAbsolute, kPixel, rays, Q_UNIT_DIRECTION_VECTOR, true, false);
    for (size_t i = 0; i < rays.size(); ++i)
      EXPECT_EQ(pixels[i].x != DBL_MAX, expected[i]) << i;
  }
}

}  // namespace
}  // namespace qvl::test
