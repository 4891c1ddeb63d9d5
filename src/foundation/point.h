#pragma once

#include <cmath>

namespace qvl::cal {

struct Point2d {
  double x = 0;
  double y = 0;

  friend constexpr bool operator==(const Point2d&, const Point2d&) = default;
  friend constexpr Point2d operator+(Point2d a, Point2d b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Point2d operator-(Point2d a, Point2d b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Point2d operator-(Point2d a) { return {-a.x, -a.y}; }
  friend constexpr Point2d operator*(double s, Point2d a) { return {s * a.x, s * a.y}; }
  friend constexpr Point2d operator*(Point2d a, double s) { return s * a; }
  friend constexpr Point2d operator/(Point2d a, double s) { return {a.x / s, a.y / s}; }
  constexpr Point2d& operator+=(Point2d other) { return *this = *this + other; }
  constexpr Point2d& operator-=(Point2d other) { return *this = *this - other; }
};

struct Point3d {
  double x = 0;
  double y = 0;
  double z = 0;

  friend constexpr bool operator==(const Point3d&, const Point3d&) = default;
  friend constexpr Point3d operator+(Point3d a, Point3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend constexpr Point3d operator-(Point3d a, Point3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend constexpr Point3d operator-(Point3d a) { return {-a.x, -a.y, -a.z}; }
  friend constexpr Point3d operator*(double s, Point3d a) { return {s * a.x, s * a.y, s * a.z}; }
  friend constexpr Point3d operator*(Point3d a, double s) { return s * a; }
  friend constexpr Point3d operator/(Point3d a, double s) { return {a.x / s, a.y / s, a.z / s}; }
  constexpr Point3d& operator+=(Point3d other) { return *this = *this + other; }
  constexpr Point3d& operator-=(Point3d other) { return *this = *this - other; }
};

constexpr double Dot(Point2d a, Point2d b) { return a.x * b.x + a.y * b.y; }
constexpr double Dot(Point3d a, Point3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Positive when b lies clockwise of a on screen, where y points down.
constexpr double Cross(Point2d a, Point2d b) { return a.x * b.y - a.y * b.x; }
constexpr Point3d Cross(Point3d a, Point3d b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

constexpr double SquaredLength(Point2d a) { return Dot(a, a); }
constexpr double SquaredLength(Point3d a) { return Dot(a, a); }
inline double Length(Point2d a) { return std::sqrt(SquaredLength(a)); }
inline double Length(Point3d a) { return std::sqrt(SquaredLength(a)); }

inline bool IsFinite(Point2d a) { return std::isfinite(a.x) && std::isfinite(a.y); }
inline bool IsFinite(Point3d a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

}  // namespace qvl::cal
