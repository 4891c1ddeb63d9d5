/*
 * Builds 3 x 3 homogeneous matrices for elementary maps of the plane, and fits an affine map that
 * takes four points to the corners of a rectangle. The fit solves its 2 x 2 normal equations
 * directly, on centred points, and recovers the translation last.
 */
#include "numeric/planar_matrix.h"

#include <cmath>

#include "numeric/angle.h"
#include "numeric/planar_transform.h"

namespace qvl::cal {
namespace {

// Elements not named keep their identity defaults. A type outside the enumeration gives the upper
// two rows of old. Rotation by 90 degrees sends (1, 0) to (0, -1), which is upwards when y points
// down.
PlanarTransform2x3 ElementaryTransform(PlanarTransformType type, double a, double b,
                                       const CDenseMatrix& old) {
  switch (type) {
    case PlanarTransformType::Identity: return {};
    case PlanarTransformType::Rotation: {
      const double c = std::cos(DegreesToRadians(a));
      const double s = std::sin(DegreesToRadians(a));
      return {.m00 = c, .m01 = s, .m10 = -s, .m11 = c};
    }
    case PlanarTransformType::Scaling: return {.m00 = a, .m11 = b};
    case PlanarTransformType::ShearX: return {.m01 = -a};
    case PlanarTransformType::ShearY: return {.m10 = -a};
    case PlanarTransformType::Translation: return {.m02 = a, .m12 = b};
  }
  return {old[0][0], old[0][1], old[0][2], old[1][0], old[1][1], old[1][2]};
}

}  // namespace

void SetPlanarTransform(CDenseMatrix& m, PlanarTransformType type, bool combine, double a, double b) {
  if (m.rows() != 3 || m.cols() != 3)
    m = CDenseMatrix::Identity(3);
  const PlanarTransform2x3 t = ElementaryTransform(type, a, b, m);
  const CDenseMatrix transform(Matrix3x3{t.m00, t.m01, t.m02, t.m10, t.m11, t.m12, 0, 0, 1}, 3, 3);
  // The right-hand factor meets a point first: with m a translation by (10, 0) and a scaling by
  // (2, 2), (1, 1) goes to (2, 2) and then to (12, 2).
  if (combine)
    MultiplyMatrices(m, transform, m);
  else
    m = transform;
}

NumericStatus FitAffineToRectangle(CDenseMatrix& m, RectangleCorrespondence& correspondence, Point2d& t,
                                   Point2d* centroid) {
  // These names refer to the caller's correspondence, so the centring below changes it, even when
  // the fit then fails.
  auto& [points, corner0, corner1] = correspondence;
  const Point2d pointCentre = (points[0] + points[1] + points[2] + points[3]) / 4;
  const Point2d rectangleCentre = (corner0 + corner1) / 2;
  if (centroid != nullptr)
    *centroid = pointCentre;
  // The corners are shifted by the centre of the points, not their own. The constant left in the
  // targets does no harm, because the centred x and y each sum to zero.
  corner0 -= pointCentre;
  corner1 -= pointCentre;
  const std::array<Point2d, 4> targets = {corner0, {corner1.x, corner0.y}, corner1, {corner0.x, corner1.y}};

  double xx = 0, xy = 0, yy = 0;
  Point2d targetByX, targetByY;
  for (size_t i = 0; i < points.size(); ++i) {
    const auto [x, y] = points[i] -= pointCentre;
    xx += x * x;
    xy += x * y;
    yy += y * y;
    targetByX += x * targets[i];
    targetByY += y * targets[i];
  }
  const double determinant = xx * yy - xy * xy;
  if (determinant == 0)
    return NumericStatus::NoConvergence;

  // Cramer's rule for the images of the two unit vectors, which become the columns of M.
  const Point2d xColumn = (yy * targetByX - xy * targetByY) / determinant;
  const Point2d yColumn = (xx * targetByY - xy * targetByX) / determinant;
  m = CDenseMatrix(std::array{xColumn.x, yColumn.x, xColumn.y, yColumn.y}, 2, 2);
  t = rectangleCentre - (pointCentre.x * xColumn + pointCentre.y * yColumn);
  return NumericStatus::Done;
}

}  // namespace qvl::cal
