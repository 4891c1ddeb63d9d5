// How a test gives the stand-in modules their results. Every object is freed with QvlFree.
#pragma once

#include <qvl/qvl.h>

#include <array>
#include <cstdint>
#include <vector>

namespace qvl::test {

struct Location {
  double x = 0;
  double y = 0;
  double angle = 0;
};

// qvlpat.dll. Its version is "10.20" until a test says otherwise.
QVL_API QVL_ID CreatePatternResult(const std::vector<Location>& occurrences, bool searchedAngles = false);
QVL_API QVL_ID CreatePatternModel(Location model);
QVL_API QVL_ID CreatePatternContext(const std::vector<Location>& models);
QVL_API void SetPatternMatchingVersion(const char* version);

// qvlmod.dll.
QVL_API QVL_ID CreateModelFinderResult(const std::vector<Location>& occurrences);
QVL_API QVL_ID CreateModelFinderContext(const std::vector<Location>& models);

// qvlmetrol.dll.
struct MetrologyFeature {
  Location location;
  bool isFrame = true;
  bool passed = true;
};

QVL_API QVL_ID CreateMetrologyResult(Location globalFrame, const std::vector<MetrologyFeature>& features);

// qvl3dmap.dll.
using Matrix = std::array<double, 16>;  // row by row

enum class ReconstructionType : int64_t {
  Context = 0x420000001,
  Result = 0x420000002,
  PointCloud = 0x420000040,
  Alignment = 0x420000100,
};

struct Reconstruction {
  Matrix system = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool calibrated = true;
  bool correctsDepthOnly = false;
  std::vector<Matrix> alignments;
};

QVL_API QVL_ID CreateReconstructionObject(ReconstructionType type, const Reconstruction& contents = {});
QVL_API Matrix ReconstructionSystem(QVL_ID object);

}  // namespace qvl::test
