// An application that prints what the registry's settings make the library do. Its argument is a file name.

#include <pty.h>
#include <qvl/qvlcal.h>
#include <qvl/qvlio.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Turns the relative system by 90 degrees in a world whose Y axis points up, and looks where its X axis goes.
const char* DirectionOfAQuarterTurn(QVL_ID context) {
  const double pixelX[] = {0, 100, 100, 0}, pixelY[] = {0, 0, 100, 100};
  const double worldX[] = {0, 10, 10, 0}, worldY[] = {0, 0, -10, -10};
  QcalList(context, pixelX, pixelY, worldX, worldY, nullptr, 4, Q_DEFAULT, Q_DEFAULT);
  QcalRelativeOrigin(context, 0, 0, 0, 90, Q_DEFAULT);
  double x = 0, y = 0;
  QcalTransformCoordinate(context, Q_TO_PIXELS, 1, 0, &x, &y);
  return y < 0 ? "counter-clockwise" : "clockwise";
}

// Saves without a name, at a terminal on which one has been typed.
const char* SaveInteractively(QVL_ID context, const std::string& fileName) {
  const std::string typed = fileName + '\n';
  int keyboard = -1, terminal = -1;
  if (openpty(&keyboard, &terminal, nullptr, nullptr, nullptr) != 0 || dup2(terminal, STDIN_FILENO) < 0 ||
      write(keyboard, typed.data(), typed.size()) < 0)
    return "no terminal";
  QcalSaveA(nullptr, context, Q_DEFAULT);
  return QvlTakeError(nullptr, 0) == 0 && access(fileName.c_str(), F_OK) == 0 ? "asked" : "refused";
}

// Only libtiff's RGBA interface would make fewer bits of them.
int BitsImportedOfSixteen(const char* fileName) {
  const QVL_ID exported = QbufCreate(Q_IMAGE, 4, 4, 1, 16 + Q_UNSIGNED);
  QbufExport(fileName, exported, Q_DEFAULT);
  const QVL_ID imported = QbufImport(fileName, Q_DEFAULT);
  QbufShape shape = {};
  QbufDescribe(imported, &shape);
  QvlFree(imported);
  QvlFree(exported);
  return static_cast<int>(shape.type);
}

}  // namespace

int main(int argumentCount, char** arguments) {
  if (argumentCount != 2)
    return 1;
  QvlSetErrorHandler(nullptr, nullptr);
  const QVL_ID context = QcalAlloc(Q_DEFAULT, Q_PLANAR_PERSPECTIVE, Q_DEFAULT, nullptr);
  std::printf("%s, ", DirectionOfAQuarterTurn(context));
  std::printf("%s, ", SaveInteractively(context, arguments[1]));
  std::printf("%d bits", BitsImportedOfSixteen(arguments[1]));
  QcalFree(context);
}
