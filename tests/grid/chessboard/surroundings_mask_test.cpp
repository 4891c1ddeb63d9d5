// The mask of the test at the rim, against the same outline drawn line by line and flooded pixel by pixel.
#include "grid/chessboard/surroundings_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "board_camera.h"
#include "foundation/bindings/blob_binding.h"
#include "grid/chessboard/square_extractor.h"
#include "platform/core/graphics/graphics.h"
#include "support/api_test.h"
#include "support/scene_image.h"

namespace qvl::cal::grid {
namespace {

// One bit per pixel. The tests read such buffers into one byte per pixel.
constexpr int64_t kBinary = 1 + Q_UNSIGNED;

struct Board {
  std::string name;
  test::SceneSetup setup;
  // A board that brings its own exposure replaces this one as a whole: members that it leaves out
  // take the defaults of Exposure, not the blur and noise given here.
  test::Exposure exposure = {.blur = 1, .noise = 2};
  double rim = 1;
};

// The sizes, slants and exposures of the chessboard tests' boards, and the bench's board.
std::vector<Board> Boards() {
  std::vector<Board> boards;
  for (const auto& [side, roll, tilt] :
       {std::tuple(30, 0, 0), {30, 45, 35}, {20, 200, 50}, {12, 290, 30}, {8, 30, 15}, {16, 10, 25}})
    boards.push_back({"side " + std::to_string(side) + " roll " + std::to_string(roll),
                      test::BoardCamera(side, roll, tilt)});
  boards.push_back({"blurred", test::BoardCamera(20), {.blur = 3, .noise = 2}});
  boards.push_back({"noisy", test::BoardCamera(20), {.blur = 1, .noise = 20}});
  boards.push_back(
      {"negative with a narrow rim", test::BoardCamera(20), {.blur = 1, .ink = 220, .paper = 30}, 0.5});
  boards.push_back({"2448 x 2048",
                    {.width = 2448,
                     .height = 2048,
                     .focal = 2400,
                     .distortion = 0.1,
                     .tiltDegrees = 20,
                     .rollDegrees = 5,
                     .grid = {.rows = 15, .columns = 20}}});
  return boards;
}

// The window of the search around a square, which the enlarged outline overruns.
core::Rectangle WindowAround(const ChessboardSquare& square, const core::ImageBufferInfo& image) {
  constexpr double kWindowReach = 1.7;  // the search's, in diagonals from the centre to each side
  // For a diagonal of 40 the reach is 68. Around x = 50 in a picture 280 wide, the window is cut
  // to start at 0 and ends at 118, so its width is 118. The width is at least 1, so that a buffer
  // can be made of it even for a square at the very edge.
  const double reach = kWindowReach * square.sizeB;
  const auto extent = [&](double centre, int64_t size) {
    const double first = std::max(0.0, centre - reach);
    const double last = std::min(centre + reach, static_cast<double>(size - 1));
    return std::pair(static_cast<int64_t>(first), static_cast<int64_t>(std::max(last - first, 1.0)));
  };
  const auto [left, width] = extent(square.centre.x, image.width);
  const auto [top, height] = extent(square.centre.y, image.height);
  return {left, top, width, height};
}

// Each outline point pushed away from the centre by the shaved pixels and then enlarged 2.5 times; the lines
// join each point to the next, in a graphics context of the square's own; the fill is the 4-connected area
// of the centre pixel's value.
std::vector<uint8_t> DrawnAndFlooded(const ChessboardSquare& square, Point2d offset, int64_t width,
                                     int64_t height) {
  const test::OwnedId mask(QbufCreate(Q_IMAGE, width, height, 1, kBinary));
  const test::OwnedId pen(QvlGraphicsCreate(255, 255, 255));
  const auto outlinePoint = [&](Point2d point) {
    // With 3 shaved pixels, a distance of 10 becomes 32.5 and one of -10 becomes -32.5. Zero
    // counts as negative and becomes -7.5. The two axes are pushed separately, not along the line
    // from the centre.
    const auto push = [&](double distance) {
      const auto shaved = static_cast<double>(square.iterationCount);
      return 2.5 * (distance <= 0 ? distance - shaved : distance + shaved);
    };
    return Point2d{square.centre.x - offset.x + push(point.x - square.centre.x),
                   square.centre.y - offset.y + push(point.y - square.centre.y)};
  };
  const size_t count = square.contour.size();
  for (size_t i = 0; i < count; ++i) {
    const Point2d from = outlinePoint(square.contour[i]);
    // The remainder joins the last point to the first, which closes the outline; through a gap the
    // fill would run out.
    const Point2d to = outlinePoint(square.contour[(i + 1) % count]);
    graphics::DrawLine(pen, mask, from.x, from.y, to.x, to.y);
  }
  std::vector<uint8_t> pixels(width * height);
  QbufRead(mask, pixels.data());

  // Truncation rounds toward zero, so a centre up to, but not including, 1.5 pixels before the
  // window still gives column or row 0. Rounding down would put it outside.
  const double seedX = std::trunc(square.centre.x - offset.x + 0.5);
  const double seedY = std::trunc(square.centre.y - offset.y + 0.5);
  // Without a seed in the window there is nothing to fill, and the bare outline is the result.
  if (seedX < 0 || seedY < 0 || seedX >= static_cast<double>(width) || seedY >= static_cast<double>(height))
    return pixels;
  const auto seed = static_cast<int64_t>(seedY) * width + static_cast<int64_t>(seedX);
  // Where a line runs through the centre this is 1, and the fill then stays on the outline and
  // changes nothing.
  const uint8_t replaced = pixels[seed];
  std::vector<int64_t> pending = {seed};
  // Filled pixels become 1, which may also be the value replaced, so the pixels cannot tell what
  // was visited. Marking a pixel when it is queued also keeps it from being queued twice.
  std::vector<uint8_t> reached(pixels.size());
  reached[seed] = 1;
  while (!pending.empty()) {
    const int64_t at = pending.back();
    pending.pop_back();
    pixels[at] = 1;
    const int64_t x = at % width, y = at / width;
    // Diagonal neighbours are left out, since the fill would slip through a line that goes on
    // diagonally.
    for (const auto& [nx, ny] : {std::pair(x - 1, y), {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
      const int64_t next = ny * width + nx;
      // The bounds are checked before `next` is used, because x = -1 would give the last pixel of
      // the row above.
      if (nx >= 0 && ny >= 0 && nx < width && ny < height && !reached[next] && pixels[next] == replaced) {
        reached[next] = 1;
        pending.push_back(next);
      }
    }
  }
  return pixels;
}

class SurroundingsMaskTest : public test::ApiTest {};

TEST_F(SurroundingsMaskTest, IsTheOutlineDrawnLineByLineAndFloodedFromTheCentre) {
  ASSERT_TRUE(EnsureBlobBinding());
  // One mask serves squares and windows of all sizes, so anything left over from an earlier
  // drawing would show as a difference.
  SurroundingsMask mask;
  CChessboardSquareExtractor extractor(1e12);
  for (const Board& board : Boards()) {
    const test::Scene scene(board.setup);
    const test::OwnedId picture(
        Render(scene, Chessboard(scene.grid(), board.rim), board.exposure).ToBuffer());
    const core::ImageBufferInfo& image = *core::FindBuffer(picture);
    size_t compared = 0;
    for (const SquareQuery& query :
         {SquareQuery{.polarity = Polarity::Dark, .iterationCount = 3, .describe = true},
          SquareQuery{.polarity = Polarity::Bright, .separation = Separation::Watershed, .describe = true}}) {
      for (const ChessboardSquare& square : extractor.ExtractSquares(image, {}, query)) {
        // Without a contour no outline is drawn, and the flood would fill the whole window.
        if (square.contour.empty())
          continue;
        const core::Rectangle window = WindowAround(square, image);
        const test::OwnedId target(QbufCreate(Q_IMAGE, window.width, window.height, 1, kBinary));
        // Centres and contours are given in the picture's pixels, and the offset takes them into
        // the window's.
        const Point2d offset = {static_cast<double>(window.x), static_cast<double>(window.y)};
        mask.Draw(square, offset, *core::FindBuffer(target));
        std::vector<uint8_t> pixels(window.width * window.height);
        QbufRead(target, pixels.data());
        ASSERT_EQ(pixels, DrawnAndFlooded(square, offset, window.width, window.height))
            << board.name << ", square at " << square.centre.x << ", " << square.centre.y;
        ++compared;
      }
    }
    // Squares without a contour are passed over, so this makes sure that enough of them were
    // really compared.
    EXPECT_GE(compared, 10) << board.name;
  }
}

}  // namespace
}  // namespace qvl::cal::grid
