/*
 * Serves requests for a rotation representation by using the numeric value of the type as an index
 * into a table of creator functions, each returning a new object that the caller owns.
 */
#include "numeric/rotation_factory.h"

#include <array>

#include "foundation/lazy_singleton.h"
#include "numeric/matrix_representation.h"

namespace qvl::cal {
namespace {

// One creator for each transformation type, indexed by it.
using RotationFactory = std::array<std::unique_ptr<CRotationRepresentation> (*)(), kTransformationTypeCount>;

template <typename Representation>
std::unique_ptr<CRotationRepresentation> Create() {
  return std::make_unique<Representation>();
}

std::unique_ptr<RotationFactory> InitRotationFactory() {
  // Position is the only link between a type and its class. A missing last entry would still
  // compile and leave a null pointer, which at() doesn't catch.
  return std::make_unique<RotationFactory>(RotationFactory{
      Create<CHomogeneousMatrixRepresentation>,
      Create<CTranslationRepresentation>,
      Create<CAxisAngleRepresentation>,
      Create<CQuaternionRepresentation>,
      Create<CEulerAnglesYXZ>,
      Create<CRotationMatrixRepresentation>,
      Create<CIdentityRepresentation>,
      Create<CRotationAboutX>,
      Create<CRotationAboutY>,
      Create<CRotationAboutZ>,
      Create<CEulerAnglesXYZ>,
      Create<CEulerAnglesXZY>,
      Create<CEulerAnglesYZX>,
      Create<CEulerAnglesZXY>,
      Create<CEulerAnglesZYX>,
      Create<CPlanePreservationTest>,
  });
}

constinit LazySingleton<RotationFactory> rotationFactory(InitRotationFactory);

const RotationFactory& EnsureRotationFactory() { return *rotationFactory.Ensure(); }

}  // namespace

std::unique_ptr<CRotationRepresentation> CreateRotationRepresentation(TransformationType type) {
  // A negative value turns into a huge index, so at() throws for it as it does for 16.
  return EnsureRotationFactory().at(static_cast<size_t>(type))();
}

}  // namespace qvl::cal
