/* A program that links only the core, and opens and closes the module whose path it is given. The objects
 * that it made meanwhile must stay sound. */
#include <dlfcn.h>
#include <qvl/qvlcal.h>
#include <stdio.h>

#define CALL(module, function) (*(__typeof__(function)*)dlsym(module, #function))

int main(int argumentCount, char** arguments) {
  const QVL_ID image = QbufCreate(Q_IMAGE, 8, 8, 1, 8 + Q_UNSIGNED);
  for (int use = 1; use <= 3; ++use) {
    void* const module = dlopen(arguments[argumentCount - 1], RTLD_NOW);
    if (module == NULL)
      return puts(dlerror()), 1;

    const QVL_ID context = CALL(module, QcalAlloc)(Q_DEFAULT, Q_UNIFORM_TRANSFORMATION, Q_DEFAULT, NULL);
    double x = 0, y = 0;
    CALL(module, QcalUniform)(context, 0, 0, use, 1, 0, Q_DEFAULT);
    CALL(module, QcalAssociate)(context, image, Q_DEFAULT);
    CALL(module, QcalTransformCoordinate)(image, Q_FROM_PIXELS, 1, 1, &x, &y);
    dlclose(module);

    QvlFree(context);
    QvlShutdown();
    if (x != use || QvlTakeError(NULL, 0) != 0)
      return 1;
  }
  QvlFree(image);
  return QvlTakeError(NULL, 0) != 0;
}
