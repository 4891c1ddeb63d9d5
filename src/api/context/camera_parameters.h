#pragma once

#include <cstdint>

#include "foundation/point.h"

namespace qvl::cal {

// The bits of CameraParameterRecord::presence.
enum class CameraValue : uint64_t {
  FocalScale = 0x1,
  AspectRatio = 0x2,
  PrincipalX = 0x4,
  PrincipalY = 0x8,
  Slant = 0x10,
  Distortion = 0x20,
  Spare1 = 0x40,
  Spare2 = 0x80,
  SparePair = 0x100,
};

// A camera's intrinsics, as the user gave them or a fit found them.
struct CameraParameterRecord {
  double focalScale = 1;   // the focal length in pixels along x
  double aspectRatio = 1;  // the focal scale along y over that along x
  double principalX = 0;   // pixels
  double principalY = 0;
  double slant = 0;       // the tangent of Q_CAMERA_SLANT; like the spare values, only kept and saved
  double distortion = 0;  // k in ideal = (1 + k |observed|^2) observed, in normalised coordinates
  double spare1 = 0;
  double spare2 = 0;
  double sparePair1 = 0;
  double sparePair2 = 0;
  uint64_t presence = 0;

  // What is in force where the user gives nothing. The principal point is then the centre of the image or,
  // for a list of points, the one that the fit used.
  double nominalAspectRatio = 1;
  Point2d nominalPrincipalPoint;

  bool Has(CameraValue value) const { return (presence & static_cast<uint64_t>(value)) != 0; }
  void Mark(CameraValue value) { presence |= static_cast<uint64_t>(value); }
  void Unmark(CameraValue value) { presence &= ~static_cast<uint64_t>(value); }
  bool HasPrincipalPoint() const { return Has(CameraValue::PrincipalX) && Has(CameraValue::PrincipalY); }

  double AspectRatioInForce() const {
    return Has(CameraValue::AspectRatio) ? aspectRatio : nominalAspectRatio;
  }
  Point2d PrincipalPointInForce() const {
    return HasPrincipalPoint() ? Point2d{principalX, principalY} : nominalPrincipalPoint;
  }
};

}  // namespace qvl::cal
