#pragma once

#include "platform/edge/contour.h"

namespace qvl::edge {

struct EllipseFit {
  double centreX = 0;
  double centreY = 0;
  double majorAxis = 0;  // the full length
  double quality = 0;    // the share of the points that lie on the ellipse
};

// Least squares, repeated without the points that stray, so that a speck on the rim does not move the centre.
// All zero when the points describe no ellipse.
EllipseFit FitEllipse(const Contour& contour);

}  // namespace qvl::edge
