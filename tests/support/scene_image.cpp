#include "support/scene_image.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

namespace qvl::test {
namespace {

constexpr double kInk = 0;
constexpr double kPaper = 1;

// A pattern that varies by less than this across a pixel is taken to be linear there.
constexpr double kSmoothRange = 0.02;

// Sample positions in a pixel. A Fibonacci lattice has no two samples in a row or a column, so it resolves
// an edge of any direction far better than a square lattice of the same size.
std::vector<Vec2> FibonacciLattice(int count, int previousFibonacci) {
  std::vector<Vec2> samples;
  for (int i = 0; i < count; ++i)
    samples.push_back({(i + 0.5) / count, (i * previousFibonacci % count + 0.5) / count});
  return samples;
}

class Renderer {
 public:
  Renderer(const Scene& scene, const Pattern& pattern)
      : scene_(scene), pattern_(pattern), width_(scene.width()), height_(scene.height()) {}

  SceneImage Run() {
    SceneImage image{width_, height_, std::vector<float>(static_cast<size_t>(width_) * height_)};
    const std::vector<uint8_t> onEdge = AverageCorners(image);
    for (int y = 0; y < height_; ++y) {
      const uint8_t* row = &onEdge[static_cast<size_t>(y + 1) * (width_ + 2) + 1];
      for (int x = 0; x < width_; ++x) {
        // A tip or an arc can reach into a pixel beside an edge without covering one of its corners.
        const bool besideEdge = row[x - 1] | row[x + 1] | row[x - width_ - 2] | row[x + width_ + 2];
        if (row[x] || (besideEdge && std::abs(Average(x, y, probe_) - image.At(x, y)) > kSmoothRange))
          image.At(x, y) = static_cast<float>(Average(x, y, dense_));
      }
    }
    return image;
  }

 private:
  double Brightness(Vec2 world) const { return std::isnan(world.x) ? kPaper : pattern_(world); }

  // Where the top-left corner of a pixel lies on the plane.
  Vec2 Corner(int x, int y) const { return scene_.Unproject({x - 0.5, y - 0.5}); }

  // Gives each pixel the mean of its corners. Returns a mask, with a margin of one, of those that differ.
  std::vector<uint8_t> AverageCorners(SceneImage& image) const {
    std::vector<uint8_t> onEdge(static_cast<size_t>(width_ + 2) * (height_ + 2));
    std::vector<double> above(width_ + 1), below(width_ + 1);
    for (int y = -1; y < height_; ++y) {
      above.swap(below);
      for (int x = 0; x <= width_; ++x)
        below[x] = Brightness(Corner(x, y + 1));
      for (int x = 0; y >= 0 && x < width_; ++x) {
        const double a = above[x], b = above[x + 1], c = below[x], d = below[x + 1];
        const double range =
            std::max(std::max(a, b), std::max(c, d)) - std::min(std::min(a, b), std::min(c, d));
        image.At(x, y) = static_cast<float>((a + b + c + d) / 4);
        onEdge[static_cast<size_t>(y + 1) * (width_ + 2) + x + 1] = range > kSmoothRange;
      }
    }
    return onEdge;
  }

  // Within one pixel the projection is as good as affine.
  double Average(int x, int y, const std::vector<Vec2>& samples) const {
    const Vec2 origin = Corner(x, y), right = Corner(x + 1, y), down = Corner(x, y + 1);
    double sum = 0;
    for (const Vec2 s : samples)
      sum += Brightness({origin.x + s.x * (right.x - origin.x) + s.y * (down.x - origin.x),
                         origin.y + s.x * (right.y - origin.y) + s.y * (down.y - origin.y)});
    return sum / static_cast<double>(samples.size());
  }

  const Scene& scene_;
  const Pattern& pattern_;
  const int width_;
  const int height_;
  const std::vector<Vec2> probe_ = FibonacciLattice(13, 8);
  const std::vector<Vec2> dense_ = FibonacciLattice(144, 89);
};

std::vector<float> GaussianKernel(double sigma) {
  const int radius = static_cast<int>(std::ceil(4 * sigma));
  std::vector<float> kernel;
  double sum = 0;
  for (int i = -radius; i <= radius; ++i)
    sum += kernel.emplace_back(static_cast<float>(std::exp(-i * i / (2 * sigma * sigma))));
  for (float& weight : kernel)
    weight = static_cast<float>(weight / sum);
  return kernel;
}

void AddWeighted(float* __restrict sums, const float* __restrict values, float weight, int count) {
  for (int x = 0; x < count; ++x)
    sums[x] += weight * values[x];
}

template <typename Sample>
std::vector<Sample> Quantise(const std::vector<float>& grey) {
  constexpr float kMaximum = std::numeric_limits<Sample>::max();
  std::vector<Sample> samples(grey.size());
  for (size_t i = 0; i < grey.size(); ++i)
    samples[i] = static_cast<Sample>(std::clamp(grey[i] * (kMaximum / 255) + 0.5F, 0.0F, kMaximum));
  return samples;
}

}  // namespace

Pattern Chessboard(const GridLayout& grid, double rim) {
  return [grid, rim](Vec2 world) {
    const double column = world.x / grid.columnSpacing, row = world.y / grid.rowSpacing;
    if (column < -rim || row < -rim || column >= grid.columns - 1 + rim || row >= grid.rows - 1 + rim)
      return kPaper;
    // The cast rounds towards zero, so count from an even square that lies beyond any rim.
    constexpr double kFarSquare = 1024;
    return (static_cast<int>(column + kFarSquare) + static_cast<int>(row + kFarSquare)) % 2 == 0 ? kInk
                                                                                                 : kPaper;
  };
}

Pattern DotGrid(const GridLayout& grid, double radius) {
  return [grid, radius](Vec2 world) {
    const int column =
        static_cast<int>(std::clamp(world.x / grid.columnSpacing + 0.5, 0.0, grid.columns - 1.0));
    const int row = static_cast<int>(std::clamp(world.y / grid.rowSpacing + 0.5, 0.0, grid.rows - 1.0));
    const double dx = world.x - column * grid.columnSpacing, dy = world.y - row * grid.rowSpacing;
    return dx * dx + dy * dy < radius * radius ? kInk : kPaper;
  };
}

std::vector<uint8_t> SceneImage::Bytes() const { return Quantise<uint8_t>(grey); }
std::vector<uint16_t> SceneImage::Words() const { return Quantise<uint16_t>(grey); }

void SceneImage::WritePgm(const std::filesystem::path& path) const {
  const std::vector<uint8_t> bytes = Bytes();
  std::ofstream file(path, std::ios::binary);
  file << "P5\n" << width << ' ' << height << "\n255\n";
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

SceneImage Render(const Scene& scene, const Pattern& pattern, const Exposure& exposure) {
  SceneImage image = Renderer(scene, pattern).Run();
  for (float& value : image.grey)
    value = static_cast<float>(exposure.ink + (exposure.paper - exposure.ink) * value);
  Blur(image, exposure.blur);
  AddNoise(image, exposure.noise, exposure.seed);
  return image;
}

void Blur(SceneImage& image, double sigma) {
  if (sigma <= 0)
    return;
  const std::vector<float> kernel = GaussianKernel(sigma);
  const int taps = static_cast<int>(kernel.size()), radius = taps / 2, width = image.width;
  SceneImage blurred{width, image.height, std::vector<float>(image.grey.size())};
  std::vector<float> line;  // one row blurred vertically, its end pixels repeated
  for (int y = 0; y < image.height; ++y) {
    line.assign(width + 2 * radius, 0);
    for (int i = 0; i < taps; ++i)
      AddWeighted(&line[radius], &image.At(0, std::clamp(y + i - radius, 0, image.height - 1)), kernel[i],
                  width);
    std::fill_n(line.begin(), radius, line[radius]);
    std::fill_n(line.rbegin(), radius, line[radius + width - 1]);
    for (int i = 0; i < taps; ++i)
      AddWeighted(&blurred.At(0, y), &line[i], kernel[i], width);
  }
  image = std::move(blurred);
}

void AddNoise(SceneImage& image, double sigma, uint64_t seed) {
  if (sigma <= 0)
    return;
  // Picking from a pool is several times faster than a logarithm and a cosine for every pixel.
  constexpr size_t kPoolSize = 8192;
  RandomSource random(seed);
  std::vector<float> pool;
  while (pool.size() < kPoolSize) {
    const auto value = static_cast<float>(random.Gaussian(sigma));
    pool.insert(pool.end(), {value, -value});
  }
  for (float& value : image.grey)
    value += pool[random.Bits() % kPoolSize];
}

}  // namespace qvl::test
