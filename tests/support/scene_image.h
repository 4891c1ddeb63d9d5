#pragma once

// Pictures of the synthetic scene:
//
//   const Scene scene({.distortion = 0.15, .tiltDegrees = 30, .grid = {.rows = 7, .columns = 9}});
//   const QVL_ID image = Render(scene, Chessboard(scene.grid()), {.blur = 1, .noise = 2}).ToBuffer();
//
// scene.GridPoints() then holds the true corners.

#include <qvl/qvl.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "support/scene.h"

namespace qvl::test {

// The brightness of the plane Z = 0 at (X, Y): 0 is ink and 1 is paper.
using Pattern = std::function<double(Vec2 world)>;

// A board on endless paper, whose inner corners are the grid's points. The square up and left of the first
// point is dark. The squares of the rim are cut to `rim` spacings.
Pattern Chessboard(const GridLayout& grid, double rim = 1);

// Dark discs on endless paper, centred on the grid's points. The radius is in world units.
Pattern DotGrid(const GridLayout& grid, double radius);

// The camera's response, in the grey levels of an 8-bit image. Swap `ink` and `paper` for a negative.
struct Exposure {
  double blur = 0;   // sigma of a Gaussian, in pixels
  double noise = 0;  // sigma, added after the blur
  double ink = 30;
  double paper = 220;
  uint64_t seed = 1;
};

// Grey levels on the 8-bit scale, neither rounded nor clipped yet.
struct SceneImage {
  int width = 0;
  int height = 0;
  std::vector<float> grey;  // packed rows

  float& At(int x, int y) { return grey[static_cast<size_t>(y) * width + x]; }
  float At(int x, int y) const { return grey[static_cast<size_t>(y) * width + x]; }

  std::vector<uint8_t> Bytes() const;
  std::vector<uint16_t> Words() const;  // 255 becomes 65535

  // A new unsigned image of 8 or 16 bits and 1 or 3 equal bands, for the caller to free.
  QVL_ID ToBuffer(int bits = 8, int bands = 1) const;

  void WritePgm(const std::filesystem::path& path) const;
};

// Each pixel is the mean of the pattern over its area; beyond the horizon lies paper. Edges are found from
// the pixels' corners, so details smaller than a pixel may be missed.
SceneImage Render(const Scene& scene, const Pattern& pattern, const Exposure& exposure = {});

void Blur(SceneImage& image, double sigma);
void AddNoise(SceneImage& image, double sigma, uint64_t seed = 1);

}  // namespace qvl::test
