#include "platform/edge/contour_tracer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/buffer.h"

namespace qvl::edge {
namespace {

// A contour steps over gaps of one pixel. The window's margin is as wide, which also serves the two
// differences taken around each pixel.
constexpr int64_t kReach = 2;

// Grey levels per pixel. Below this, the rounding of the samples makes contours of its own.
constexpr double kMinimumGradient = 0.25;

// Pixels. So near the image's border, smoothing bends an edge towards it.
constexpr double kBorderWidth = 1.5;

// Points. A shorter arc says too little about where the missing part of its ellipse lies.
constexpr size_t kShortestArc = 48;

std::vector<float> GaussianHalfKernel(double sigma) {
  const auto radius = static_cast<size_t>(std::ceil(3 * sigma));
  std::vector<float> kernel(radius + 1);
  float sum = -1;  // the centre, which is 1, counts once
  for (size_t i = 0; i <= radius; ++i) {
    kernel[i] = static_cast<float>(std::exp(-0.5 * static_cast<double>(i * i) / (sigma * sigma)));
    sum += 2 * kernel[i];
  }
  for (float& weight : kernel)
    weight /= sum;
  return kernel;
}

// Smooths `count` consecutive samples, whose neighbours lie `stride` apart.
void Convolve(const float* source, int64_t stride, std::span<const float> kernel, float* __restrict result,
              int64_t count) {
  for (int64_t i = 0; i < count; ++i)
    result[i] = kernel[0] * source[i];
  for (int64_t tap = 1; tap < std::ssize(kernel); ++tap) {
    const float weight = kernel[tap];
    const float* before = source - tap * stride;
    const float* after = source + tap * stride;
    for (int64_t i = 0; i < count; ++i)
      result[i] += weight * (before[i] + after[i]);
  }
}

}  // namespace

ContourTracer::ContourTracer(const core::ImageBufferInfo& image, double smoothing, double minimumContrast)
    : image_(image), kernel_(GaussianHalfKernel(smoothing)), minimumContrast_(minimumContrast) {}

std::vector<Contour> ContourTracer::Trace(std::span<const blob::Run> region) {
  PlaceWindow(region);
  SmoothWindow();
  MeasureGradient();
  FindEdgePoints(region);
  std::vector<Contour> contours;
  CollectCycles(contours);
  CollectCutArcs(contours);
  return contours;
}

void ContourTracer::PlaceWindow(std::span<const blob::Run> region) {
  int32_t begin = region.front().x;
  int32_t end = begin;
  for (const blob::Run& run : region) {
    begin = std::min(begin, run.x);
    end = std::max(end, run.x + run.length);
  }
  left_ = begin - kReach;
  top_ = region.front().y - kReach;
  width_ = end + kReach - left_;
  height_ = region.back().y + 1 + kReach - top_;
}

// Beyond its border the image repeats its outermost pixels.
void ContourTracer::SmoothWindow() {
  const int64_t radius = std::ssize(kernel_) - 1;
  const int64_t lineLeft = left_ - radius;
  line_.resize(width_ + 2 * radius);
  smoothedAcross_.resize(width_ * (height_ + 2 * radius));
  smoothed_.resize(width_ * height_);

  const int64_t begin = std::max<int64_t>(lineLeft, 0);
  const int64_t end = std::min(lineLeft + std::ssize(line_), image_.width);
  for (int64_t row = 0; row < height_ + 2 * radius; ++row) {
    const uint8_t* pixels =
        image_.Row<uint8_t>(std::clamp<int64_t>(top_ - radius + row, 0, image_.height - 1));
    auto sample = std::fill_n(line_.begin(), begin - lineLeft, pixels[begin]);
    sample = std::copy(pixels + begin, pixels + end, sample);
    std::fill(sample, line_.end(), pixels[end - 1]);
    Convolve(&line_[radius], 1, kernel_, &smoothedAcross_[row * width_], width_);
  }
  for (int64_t row = 0; row < height_; ++row)
    Convolve(&smoothedAcross_[(row + radius) * width_], width_, kernel_, &smoothed_[row * width_], width_);
}

// The window's outermost cells get no meaningful value, and none is read.
void ContourTracer::MeasureGradient() {
  squaredGradient_.resize(smoothed_.size());
  const float* grey = smoothed_.data();
  for (int64_t cell = width_; cell < width_ * (height_ - 1); ++cell) {
    const float x = 0.5F * (grey[cell + 1] - grey[cell - 1]);
    const float y = 0.5F * (grey[cell + width_] - grey[cell - width_]);
    squaredGradient_[cell] = x * x + y * y;
  }
}

void ContourTracer::FindEdgePoints(std::span<const blob::Run> region) {
  float steepest = 0;
  for (const blob::Run& run : region) {
    const float* first = &squaredGradient_[CellOf(run)];
    steepest = std::max(steepest, *std::max_element(first, first + run.length));
  }
  const double weakest = std::max(minimumContrast_ * std::sqrt(steepest), kMinimumGradient);
  const auto squaredWeakest = static_cast<float>(weakest * weakest);

  pointOfCell_.assign(smoothed_.size(), kNone);
  points_.clear();
  cellOfPoint_.clear();
  for (const blob::Run& run : region) {
    const int64_t first = CellOf(run);
    for (int64_t cell = first; cell < first + run.length; ++cell) {
      if (squaredGradient_[cell] >= squaredWeakest)
        AddPointIfMaximum(cell);
    }
  }
}

void ContourTracer::AddPointIfMaximum(int64_t cell) {
  const float gradientX = 0.5F * (smoothed_[cell + 1] - smoothed_[cell - 1]);
  const float gradientY = 0.5F * (smoothed_[cell + width_] - smoothed_[cell - width_]);
  const bool alongX = std::abs(gradientX) >= std::abs(gradientY);
  const int64_t step = alongX ? 1 : width_;
  if (squaredGradient_[cell] <= squaredGradient_[cell - step] ||
      squaredGradient_[cell] < squaredGradient_[cell + step])
    return;

  const double before = std::sqrt(double{squaredGradient_[cell - step]});
  const double peak = std::sqrt(double{squaredGradient_[cell]});
  const double after = std::sqrt(double{squaredGradient_[cell + step]});
  const double offset = 0.5 * (before - after) / (before - 2 * peak + after);
  const int64_t x = left_ + cell % width_;
  const int64_t y = top_ + cell / width_;

  pointOfCell_[cell] = static_cast<int32_t>(points_.size());
  cellOfPoint_.push_back(cell);
  points_.push_back({static_cast<double>(x) + (alongX ? offset : 0),
                     static_cast<double>(y) + (alongX ? 0 : offset), gradientX, gradientY});
}

// The nearest point that lies ahead along the edge, as seen from both, and has the bright side on the same
// hand.
int32_t ContourTracer::FindSuccessor(int32_t point) const {
  const EdgePoint& from = points_[point];
  int32_t successor = kNone;
  double nearest = std::numeric_limits<double>::max();
  for (int64_t row = -kReach; row <= kReach; ++row) {
    for (int64_t column = -kReach; column <= kReach; ++column) {
      const int32_t other = pointOfCell_[cellOfPoint_[point] + row * width_ + column];
      if (other == kNone)
        continue;
      const EdgePoint& to = points_[other];
      const double dx = to.x - from.x;
      const double dy = to.y - from.y;
      const bool isAhead =
          dx * from.gradientY - dy * from.gradientX > 0 && dx * to.gradientY - dy * to.gradientX > 0;
      const bool facesAlike = from.gradientX * to.gradientX + from.gradientY * to.gradientY > 0;
      if (isAhead && facesAlike && dx * dx + dy * dy < nearest) {
        nearest = dx * dx + dy * dy;
        successor = other;
      }
    }
  }
  return successor;
}

// Every point has one successor at most, so a walk either ends, joins an earlier walk, or meets itself. Only
// the last closes a contour, and the spur that led into it is left out.
void ContourTracer::CollectCycles(std::vector<Contour>& contours) const {
  std::vector<bool> visited(points_.size());
  std::vector<int32_t> walk;
  for (int32_t start = 0; start < std::ssize(points_); ++start) {
    walk.clear();
    int32_t point = start;
    for (; point != kNone && !visited[point]; point = FindSuccessor(point)) {
      visited[point] = true;
      walk.push_back(point);
    }
    Contour contour;
    for (auto member = std::find(walk.begin(), walk.end(), point); member != walk.end(); ++member)
      contour.push_back(points_[*member]);
    if (!contour.empty())
      contours.push_back(std::move(contour));
  }
}

bool ContourTracer::IsAtBorder(int32_t point) const {
  const EdgePoint& p = points_[point];
  return std::min({p.x, p.y, static_cast<double>(image_.width - 1) - p.x,
                   static_cast<double>(image_.height - 1) - p.y}) < kBorderWidth;
}

// The stretches that leave the border and come back to it.
void ContourTracer::CollectCutArcs(std::vector<Contour>& contours) const {
  std::vector<bool> visited(points_.size());
  for (int32_t start = 0; start < std::ssize(points_); ++start) {
    if (!IsAtBorder(start))
      continue;
    Contour arc;
    int32_t point = FindSuccessor(start);
    for (; point != kNone && !visited[point] && !IsAtBorder(point); point = FindSuccessor(point)) {
      visited[point] = true;
      arc.push_back(points_[point]);
    }
    if (arc.size() >= kShortestArc && point != kNone && IsAtBorder(point))
      contours.push_back(std::move(arc));
  }
}

}  // namespace qvl::edge
