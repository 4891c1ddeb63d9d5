// The calibration that the core keeps with an image or a result. The core knows a descriptor only through
// the table that the calibration module registers; without one, nothing carries a calibration.
//
// A change passes down from a buffer to its regions, with their offsets, and never up to a parent.
#pragma once

#include <qvl/qvl.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qvl::cal {
struct ImageCalibrationDescriptor;
struct RelativeMove;
}  // namespace qvl::cal

namespace qvl::core {

using Descriptor = cal::ImageCalibrationDescriptor;

// Whether a flat record is followed by the stream of the context that it names.
enum class RecordContent { DescriptorOnly, DescriptorAndContext };

// What becomes of a flat record that has a constant pixel size, and so needs no context, when it names none.
enum class UnnamedRecord { StaysUnnamed, NamesDefaultUniform };

// The transform type that the core draws with: world points to pixels, less those behind the camera.
inline constexpr int64_t kToPixelsInFront = 0x40002;

// An entry of the module is null while the module does not provide it.
struct CalibrationServiceTable {
  // The module's functions, as in qvlcal.h. `forceRecord` keeps a call off the direct road.
  void (*associate)(QVL_ID calibration, QVL_ID target, int64_t controlFlag);
  int64_t (*inquire)(QVL_ID object, int64_t inquireType, void* value, bool forceRecord);
  void (*free)(QVL_ID object, bool forceRecord);
  void (*stream)(void* memoryOrFileName, QVL_ID system, int64_t operation, int64_t streamType, double version,
                 int64_t controlFlag, QVL_ID* context, int64_t* sizeInBytes, bool forceRecord);
  void (*transformCoordinateList)(QVL_ID calibration, int64_t transformType, int64_t count,
                                  const double* sourceX, const double* sourceY, double* destinationX,
                                  double* destinationY);
  void (*relativeOrigin)(QVL_ID calibration, double x, double y, double z, double angle, int64_t controlFlag);
  void (*setCoordinateSystem)(QVL_ID calibration, int64_t target, int64_t reference, int64_t transformType,
                              QVL_ID array, double, double, double, double);
  void (*getCoordinateSystem)(QVL_ID calibration, int64_t target, int64_t reference, int64_t transformType,
                              QVL_ID array, double*, double*, double*, double*);
  void (*transformResult)(QVL_ID calibration, int64_t transformType, int64_t resultType, double value,
                          double* result);
  void (*transformResultAtPosition)(QVL_ID calibration, int64_t transformType, int64_t resultType, double x,
                                    double y, double value, double* result);
  void (*fixture)(QVL_ID destination, QVL_ID offset, int64_t operation, int64_t locationType, QVL_ID location,
                  double, double, double, double);

  // Descriptors.
  Descriptor* (*createDescriptor)();
  void (*freeDescriptor)(Descriptor*);
  void (*copyDescriptor)(Descriptor& destination, const Descriptor& source);
  void (*copyDescriptorWithOffset)(Descriptor& destination, const Descriptor& source, int64_t dx, int64_t dy);
  bool (*isDefaultDescriptor)(const Descriptor&);
  bool (*descriptorsEqual)(const Descriptor&, const Descriptor&, bool compareImageOffsets);
  QVL_ID (*getContextId)(const Descriptor&);
  void (*getImageOffsets)(const Descriptor&, int64_t& x, int64_t& y);
  bool (*getConstantPixelSize)(const Descriptor&);
  void (*getPixelScale)(const Descriptor&, double& x, double& y);
  void (*getOffsets)(const Descriptor&, double& x, double& y);
  void (*setContextId)(Descriptor&, QVL_ID context);
  void (*setImageOffsets)(Descriptor&, int64_t x, int64_t y);
  void (*resetDescriptor)(Descriptor&);

  // Flat records; a version of Q_DEFAULT means the current one. False when the bytes do not do.
  bool (*writeRecord)(const Descriptor&, std::span<std::byte> record, double version, RecordContent);
  bool (*readRecord)(Descriptor&, std::span<const std::byte> record, UnnamedRecord);
  void (*deriveDescriptor)(Descriptor& region, const Descriptor& parent, const cal::RelativeMove* move,
                           int64_t dx, int64_t dy);
  void (*setToDefaultUniform)(Descriptor&, bool keep);
  int64_t (*getRecordSize)(const Descriptor&, double version, RecordContent);
  bool (*setRecordContextId)(std::span<std::byte> record, QVL_ID context);
  bool (*writeDefaultRecord)(std::span<std::byte> record, double version);

  // Whether the descriptor, with the context that it names, holds a calibration that makes sense, as one
  // that was read from a file must before it is taken: the same test as the module's own readers make.
  bool (*isSoundCalibration)(const Descriptor&);
};

// Copies the table. Null withdraws it, and with it every attached calibration.
QVL_API void RegisterCalibrationModule(const CalibrationServiceTable* table);

// Null while no module is registered.
QVL_API const CalibrationServiceTable* CalibrationServices();

// The object's descriptor, or null. It stays in place until the calibration is removed or the object freed.
// Whoever changes it calls one of the two functions that pass the change on.
QVL_API Descriptor* AttachedDescriptor(QVL_ID object);

// The same, but an object without one first gets one that holds no calibration.
QVL_API Descriptor* DescriptorForWriting(QVL_ID object);

// The context that the object's descriptor names, or Q_NULL. A display designates that of the image it shows.
QVL_API QVL_ID AttachedCalibrationId(QVL_ID object);

// Gives the object's regions a fresh copy of its descriptor.
QVL_API void NotifyDescriptorChanged(QVL_ID object);

// Lets the regions keep their own descriptors, but follow new image offsets and, if there is one, the move.
QVL_API void NotifyDescriptorMoved(QVL_ID object, const cal::RelativeMove* move);

// False, with nothing changed, when the record cannot be read.
QVL_API bool AttachCalibrationRecord(QVL_ID object, std::span<const std::byte> record);

// The flat record of the object's descriptor, or of a reset one when it has none. Empty on failure.
QVL_API std::vector<std::byte> GetCalibrationRecord(QVL_ID object, double version,
                                                    RecordContent content = RecordContent::DescriptorOnly);

// Afterwards the target carries what the source does, which may be nothing.
QVL_API void CopyCalibration(QVL_ID source, QVL_ID target);

QVL_API void RemoveCalibration(QVL_ID object);

// Objects that name the context lose their calibration, unless it has a constant pixel size and so needs no
// context: those name the default uniform calibration from now on.
QVL_API void NotifyContextFreed(QVL_ID context);

// Hands over a context that came with an image, and that the application therefore does not free itself.
QVL_API void KeepContextWhileNamed(QVL_ID context);

// Frees those of them that no descriptor names any more. For QvlFree only: any other call may be using one.
void FreeUnnamedContexts();

// Within the core: a region has been made or moved, and inherits afresh; an ID has been released.
void PlaceRegion(QVL_ID region, QVL_ID parent, int64_t x, int64_t y);
void ForgetCalibrationOf(QVL_ID object);

}  // namespace qvl::core
