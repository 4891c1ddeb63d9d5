// Runs grid detection on real photographs, and compares it with their reference points.
//
//   photographs FOLDER [OVERLAY_FOLDER]
//
// FOLDER holds chess/, dots/ and none/ with 8-bit binary PGM files. Beside each image of the first two lies a
// .txt file: "rows columns", then "x y" for each point, row by row from any corner. The images of none/ show
// no grid. An overlay marks the reference in blue and the result in red. The exit status is 0 when all is
// well.
#include <qvl/qvlcal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Point = std::complex<double>;

// Checks grid detection against photographs with known points, and against photographs where
// nothing should be found. Survey walks the folders, and for each picture calls Detect, which
// wraps the pixels, runs one search and returns the recorded points with the time taken. Compare
// then lines the points up with the reference, and Agrees decides whether the distance is
// acceptable. Points are complex numbers, so that differences, lengths and quarter turns are plain
// arithmetic. Broken input files raise exceptions, which end the whole run in main.
struct Picture {
  int64_t width = 0;
  int64_t height = 0;
  std::vector<char> pixels;
};

// At relies on points holding rows * columns entries and checks nothing. After a failed search the
// list is empty, and after a partial one the two counts are still Q_UNKNOWN, so At is not for
// those.
struct Grid {
  int64_t rows = 0;
  int64_t columns = 0;
  std::vector<Point> points;  // row by row

  Point At(int64_t row, int64_t column) const { return points[row * columns + column]; }
};

// What one call of Detect looks for.
struct Search {
  int64_t gridType;
  int64_t rows;  // Q_UNKNOWN for a partial grid
  int64_t columns;
};

struct Detection {
  Grid grid;  // without points when nothing was found
  double milliseconds = 0;
};

Picture ReadPicture(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  // Reads the next header word. A word that starts with # opens a comment, so the rest of its line
  // is dropped and reading goes on behind it.
  const auto word = [&file] {
    std::string text;
    while (file >> text && text.starts_with('#'))
      std::getline(file, text);
    return text;
  };
  const std::string format = word();
  // Braces evaluate their parts from left to right, so the width is read before the height, as the
  // format has them.
  Picture picture = {std::stoi(word()), std::stoi(word())};
  // The largest grey value is read inside this condition, after the format has matched. It has to
  // be consumed here, since the pixels come next.
  if (format != "P5" || word() != "255")
    throw std::runtime_error(path.string() + " is not an 8-bit binary PGM file");
  picture.pixels.resize(picture.width * picture.height);
  // Exactly one whitespace character parts the header from the pixels. Skipping more could swallow
  // pixels whose value happens to look like a space.
  if (!file.ignore().read(picture.pixels.data(), std::ssize(picture.pixels)))
    throw std::runtime_error(path.string() + " is cut short");
  return picture;
}

Grid ReadReference(const fs::path& path) {
  std::ifstream file(path);
  Grid grid;
  file >> grid.rows >> grid.columns;
  for (double x, y; file >> x >> y;)
    grid.points.emplace_back(x, y);
  // At least two rows and two columns, because Agrees measures the step from the first point to
  // its neighbours in both directions.
  if (grid.rows < 2 || grid.columns < 2 || std::ssize(grid.points) != grid.rows * grid.columns)
    throw std::runtime_error(path.string() + " does not hold a grid");
  return grid;
}

std::vector<Point> RecordedPoints(QVL_ID context) {
  // The count comes first, as it sizes the arrays that the next two calls fill.
  const int64_t count = QcalInquire(context, Q_RECORD_POINT_COUNT, nullptr);
  std::vector<double> x(count), y(count);
  QcalInquire(context, Q_RECORD_PIXEL_X, x.data());
  QcalInquire(context, Q_RECORD_PIXEL_Y, y.data());
  std::vector<Point> points;
  for (int64_t i = 0; i < count; ++i)
    points.emplace_back(x[i], y[i]);
  return points;
}

// Uses a fresh context for each search, so nothing carries over from one picture to the next. The
// image buffer wraps the caller's pixels and is freed before returning, while they still exist.
Detection Detect(Picture& picture, const Search& search) {
  const QVL_ID image =
      QbufWrap(picture.pixels.data(), picture.width, picture.height, picture.width, 8 + Q_UNSIGNED);
  const QVL_ID context = QcalAlloc(Q_DEFAULT, Q_PLANAR_PERSPECTIVE, Q_DEFAULT, nullptr);
  if (search.rows == Q_UNKNOWN)
    QcalControlInt64(context, Q_GRID_PARTIAL, Q_ENABLE);

  const auto start = std::chrono::steady_clock::now();
  QcalGrid(context, image, 0, 0, 0, search.rows, search.columns, 1, 1, Q_FULL_CALIBRATION, search.gridType);
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;

  Detection detection = {{search.rows, search.columns}, elapsed.count()};
  // Points are read only if the search left no error. Otherwise the list stays empty, which is how
  // callers recognize that nothing was found.
  if (QvlTakeError(nullptr, 0) == 0)
    detection.grid.points = RecordedPoints(context);
  QvlFree(image);
  QvlFree(context);
  return detection;
}

// Tells two runs' points apart bit by bit: FNV-1a over their bytes.
uint64_t Digest(const std::vector<Point>& points) {
  uint64_t digest = 0xcbf29ce484222325;
  for (const Point point : points) {
    for (const double value : {point.real(), point.imag()}) {
      uint64_t bits = 0;
      std::memcpy(&bits, &value, sizeof bits);
      // Takes the bytes from the lowest up by shifting, so the digest doesn't depend on the byte
      // order of the machine.
      for (int byte = 0; byte < 8; ++byte)
        digest = (digest ^ ((bits >> (8 * byte)) & 0xff)) * 0x100000001b3;
    }
  }
  return digest;
}

// Starts at infinity so that the first arrangement with finite distances replaces it.
struct Distances {
  double largest = std::numeric_limits<double>::infinity();
  double rms = 0;
};

// Under the flips and the transposition that match best.
Distances Compare(const Grid& found, const Grid& reference) {
  // Expects both grids to have the same rows, columns and number of points; CheckGrids sees to
  // that before calling.
  Distances best;
  // Bit 0 flips the rows, bit 1 the columns, and bit 2 swaps the two. A swap only fits a square
  // grid; for 6 x 9 it would index past the end of a row or of the list.
  const int symmetries = reference.rows == reference.columns ? 8 : 4;
  for (int symmetry = 0; symmetry < symmetries; ++symmetry) {
    double largest = 0;
    double sum = 0;
    for (int64_t row = 0; row < found.rows; ++row) {
      for (int64_t column = 0; column < found.columns; ++column) {
        // With 6 rows and symmetry 1, row 0 is compared with row 5 of the reference. Symmetry 3
        // flips both ways, which is a half turn.
        const int64_t r = (symmetry & 1) != 0 ? found.rows - 1 - row : row;
        const int64_t c = (symmetry & 2) != 0 ? found.columns - 1 - column : column;
        const Point offset =
            found.At(row, column) - ((symmetry & 4) != 0 ? reference.At(c, r) : reference.At(r, c));
        largest = std::max(largest, std::abs(offset));
        // std::norm is the squared length, as the root mean square needs.
        sum += std::norm(offset);
      }
    }
    if (largest < best.largest)
      best = {largest, std::sqrt(sum / static_cast<double>(found.points.size()))};
  }
  return best;
}

// The squared third differences along rows and columns: perspective and lens add little to them, errors much.
double Roughness(const Grid& grid) {
  double sum = 0;
  for (int64_t row = 0; row < grid.rows; ++row) {
    for (int64_t column = 0; column < grid.columns; ++column) {
      const auto along = [&](int64_t down, int64_t across) {
        const auto at = [&](int64_t step) { return grid.At(row + step * down, column + step * across); };
        const bool fits = row + 3 * down < grid.rows && column + 3 * across < grid.columns;
        // Evenly spaced points give 0, and so do quadratic positions: 0, 1, 4, 9 yield 9 - 12 + 3
        // - 0 = 0. One point off by 1 pixel in the middle of a long, even row adds 1 + 9 + 9 + 1 =
        // 20. Where fewer than three neighbours follow, the branch with at isn't evaluated, so no
        // index leaves the grid.
        return fits ? std::norm(at(3) - 3.0 * at(2) + 3.0 * at(1) - at(0)) : 0;
      };
      sum += along(0, 1) + along(1, 0);
    }
  }
  return sum;
}

// The reference has errors of its own. A result may stray from it, by less than a quarter of a step, where it
// is the smoother of the two.
bool Agrees(const Grid& found, const Grid& reference, double largestDistance, double tolerance) {
  // The step is the shorter of the two sides at the first point. With 20 pixels, a result may be
  // up to just under 5 away, provided it is the smoother one.
  const double step = std::min(std::abs(reference.At(0, 1) - reference.At(0, 0)),
                               std::abs(reference.At(1, 0) - reference.At(0, 0)));
  return largestDistance <= tolerance ||
         (largestDistance < step / 4 && Roughness(found) < Roughness(reference));
}

void WriteOverlay(const fs::path& path, const Picture& picture, const Grid& reference, const Grid& found) {
  using Colour = std::array<uint8_t, 3>;
  constexpr Colour kBlue = {0, 128, 255};
  constexpr Colour kRed = {255, 0, 0};
  constexpr int kArm = 4;
  std::string colours;
  for (const char grey : picture.pixels)
    colours.append(3, grey);
  // Rounds to the nearest pixel and drops what falls outside, since arms of marks near the border
  // reach beyond the picture.
  const auto paint = [&](Point point, const Colour& colour) {
    const int64_t x = std::lround(point.real());
    const int64_t y = std::lround(point.imag());
    if (x >= 0 && x < picture.width && y >= 0 && y < picture.height)
      std::ranges::copy(colour, &colours[3 * (y * picture.width + x)]);
  };
  // Draws two crossing arms of 9 pixels. Multiplying by i turns the first arm by 90 degrees: (1,
  // 1) becomes (-1, 1), giving a diagonal cross, and (1, 0) becomes (0, 1), giving an upright one.
  const auto mark = [&](const Grid& grid, Point arm, const Colour& colour) {
    for (const Point point : grid.points) {
      for (double along = -kArm; along <= kArm; ++along) {
        paint(point + along * arm, colour);
        paint(point + along * arm * Point(0, 1), colour);
      }
    }
  };
  mark(reference, {1, 1}, kBlue);
  // Drawn second, so red covers blue where the marks meet. The different shapes keep both visible
  // when the points coincide.
  mark(found, {1, 0}, kRed);
  std::ofstream(path, std::ios::binary) << "P6\n"
                                        << picture.width << ' ' << picture.height << "\n255\n"
                                        << colours;
}

// The checks differ only in what they do with one picture; CheckEach does the listing, printing
// and counting for both. An empty overlay path turns overlays off.
class Survey {
 public:
  Survey(fs::path folder, fs::path overlays) : folder_(std::move(folder)), overlays_(std::move(overlays)) {}

  // Both return whether every image came out as it should.
  bool CheckGrids(const std::string& kind, int64_t gridType, double tolerance) const {
    return CheckEach(kind, [&](const fs::path& path, Picture& picture) {
      const Grid reference = ReadReference(fs::path(path).replace_extension(".txt"));
      const auto [found, milliseconds] = Detect(picture, {gridType, reference.rows, reference.columns});
      Overlay(path, picture, reference, found);
      // Checked before Compare, which would otherwise read past the end of the shorter list. The
      // overlay is already written by then, so misses can be looked at too.
      if (found.points.size() != reference.points.size()) {
        std::printf("%-38s%7.1f ms\n", found.points.empty() ? "missed" : "wrong", milliseconds);
        return false;
      }
      const Distances distances = Compare(found, reference);
      const bool agrees = Agrees(found, reference, distances.largest, tolerance);
      std::printf("%-7s rms %6.2f px  max %6.2f px  %7.1f ms  %016llx\n", agrees ? "found" : "wrong",
                  distances.rms, distances.largest, milliseconds,
                  static_cast<unsigned long long>(Digest(found.points)));
      return agrees;
    });
  }

  bool CheckScenesWithoutGrid() const {
    // Fixed sizes, small and large, and one partial search with unknown size. A picture counts as
    // right only if every one of them comes back empty.
    static constexpr Search kSearches[] = {{Q_CHESSBOARD_GRID, 6, 9},
                                           {Q_CHESSBOARD_GRID, 3, 3},
                                           {Q_CHESSBOARD_GRID, Q_UNKNOWN, Q_UNKNOWN},
                                           {Q_DOT_GRID, 6, 7},
                                           {Q_DOT_GRID, 10, 10}};
    return CheckEach("none", [&](const fs::path& path, Picture& picture) {
      // Gathers the longest time and, if any search found something, the points of the last one
      // that did.
      Detection worst;
      for (const Search& search : kSearches) {
        const Detection detection = Detect(picture, search);
        worst.milliseconds = std::max(worst.milliseconds, detection.milliseconds);
        if (!detection.grid.points.empty())
          worst.grid = detection.grid;
      }
      Overlay(path, picture, {}, worst.grid);
      std::printf("%-38s%7.1f ms\n", worst.grid.points.empty() ? "nothing" : "wrong", worst.milliseconds);
      return worst.grid.points.empty();
    });
  }

 private:
  template <typename Check>
  bool CheckEach(const std::string& kind, const Check& check) const {
    std::vector<fs::path> paths;
    std::error_code absent;
    // With an error code, a folder that can't be opened gives an empty range instead of an
    // exception. Its kind then counts as 0 of 0 right, which passes.
    for (const fs::path& path : fs::directory_iterator(folder_ / kind, absent)) {
      if (path.extension() == ".pgm")
        paths.push_back(path);
    }
    // Directory order is unspecified; sorting makes the output of two runs comparable line by
    // line.
    std::ranges::sort(paths);

    size_t right = 0;
    for (const fs::path& path : paths) {
      Picture picture = ReadPicture(path);
      std::printf("%-28s", (kind / path.stem()).c_str());
      right += check(path, picture);
    }
    std::printf("%s: %zu of %zu right\n\n", kind.c_str(), right, paths.size());
    return right == paths.size();
  }

  void Overlay(const fs::path& source, const Picture& picture, const Grid& reference,
               const Grid& found) const {
    if (overlays_.empty())
      return;
    // Keeps the name of the kind as a subfolder, so chess/a.pgm becomes chess/a.ppm under the
    // overlay folder and equal names in different kinds don't collide.
    const fs::path folder = overlays_ / source.parent_path().filename();
    fs::create_directories(folder);
    WriteOverlay(folder / source.filename().replace_extension(".ppm"), picture, reference, found);
  }

  fs::path folder_;
  fs::path overlays_;
};

}  // namespace

int main(int argc, char** argv) try {
  constexpr double kCornerTolerance = 1.5;  // pixels
  constexpr double kDotTolerance = 1;
  if (argc < 2 || argc > 3 || !fs::is_directory(argv[1]))
    throw std::runtime_error("usage: photographs FOLDER [OVERLAY_FOLDER]");
  QvlSetErrorHandler(nullptr, nullptr);

  const Survey survey(argv[1], argc > 2 ? argv[2] : "");
  // The three results are stored before they are combined: joined directly with &&, a failure in
  // the first would skip the others.
  const bool chess = survey.CheckGrids("chess", Q_CHESSBOARD_GRID, kCornerTolerance);
  const bool dots = survey.CheckGrids("dots", Q_DOT_GRID, kDotTolerance);
  const bool none = survey.CheckScenesWithoutGrid();
  return chess && dots && none ? 0 : 1;
} catch (const std::exception& error) {
  std::fprintf(stderr, "%s\n", error.what());
  // 2 tells a run that could not be completed from 1, a completed run with wrong results.
  return 2;
}
