// Writes the picture that the examples use when you have none: 9 x 13 corners, 20 mm apart, as a tilted
// camera with a focal length of 1500 pixels and a barrel distortion of 0.15 sees them from 480 mm. A name
// that ends in .png gives a PNG file, any other a TIFF file.

#include <qvl/qvlio.h>
#include <stb_image_write.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "support/scene_image.h"

int main(int argc, char** argv) {
  using namespace qvl::test;
  if (argc != 2) {
    std::fputs("usage: render_sample FILE.tif|FILE.png\n", stderr);
    return 2;
  }
  const Scene scene({.distortion = 0.15,
                     .distance = 480,
                     .tiltDegrees = 35,
                     .rollDegrees = 6,
                     .grid = {.rows = 9, .columns = 13}});
  const Exposure exposure{.blur = 1, .noise = 2, .ink = 50, .paper = 200};
  const SceneImage picture = Render(scene, Chessboard(scene.grid()), exposure);
  if (std::string_view(argv[1]).ends_with(".png")) {
    const std::vector<uint8_t> grey = picture.Bytes();
    return stbi_write_png(argv[1], picture.width, picture.height, 1, grey.data(), 0) != 0 ? 0 : 1;
  }
  const QVL_ID image = picture.ToBuffer();
  QbufExport(argv[1], image, Q_DEFAULT);
  QvlFree(image);
  return QvlTakeError(nullptr, 0) == 0 ? 0 : 1;
}
