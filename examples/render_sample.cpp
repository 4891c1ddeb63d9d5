// Writes the picture that the examples use when you have none: 9 x 13 corners, 20 mm apart, as a tilted
// camera with a focal length of 1500 pixels and a barrel distortion of 0.15 sees them from 480 mm.

#include <qvl/qvlio.h>

#include <cstdio>

#include "support/scene_image.h"

int main(int argc, char** argv) {
  using namespace qvl::test;
  if (argc != 2) {
    std::fputs("usage: render_sample FILE.tif\n", stderr);
    return 2;
  }
  const Scene scene({.distortion = 0.15,
                     .distance = 480,
                     .tiltDegrees = 35,
                     .rollDegrees = 6,
                     .grid = {.rows = 9, .columns = 13}});
  const Exposure exposure{.blur = 1, .noise = 2, .ink = 50, .paper = 200};
  const QVL_ID image = Render(scene, Chessboard(scene.grid()), exposure).ToBuffer();
  QbufExport(argv[1], image, Q_DEFAULT);
  QvlFree(image);
  return QvlTakeError(nullptr, 0) == 0 ? 0 : 1;
}
