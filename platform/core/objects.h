// The table of object IDs. It is thread-safe, but does not keep an object alive: the application must not
// free one that another thread is using.
#pragma once

#include <qvl/qvl.h>

#include <cstdint>
#include <memory>

namespace qvl::core {

// Sibling modules register their objects under further values of their own.
enum class ObjectType : int64_t {
  None = 0,  // an unknown or freed ID
  Image = Q_IMAGE,
  Array = Q_ARRAY,
  Lut = Q_LUT,
  Display = 0x100000,  // shows an image, and designates that image's calibration
  Kernel = 0x400000,
  System = 0x800000,
  GraphicsContext = 0x1000000,
  CalibrationContext = 0x20400001,
  FixturingOffset = 0x20400004,
  BareIdentifier = 0x100000000,
  GraphicsList = 0x200000000,
};

constexpr QVL_ID kHostSystem = Q_HOST_SYSTEM;
constexpr QVL_ID kDefaultUniformCalibration = 0x800008;  // predefined by the calibration module

// A module may register other systems, but only the host's objects lie in this process's memory.
constexpr bool IsHostSystem(QVL_ID system) { return system == kHostSystem || system == Q_DEFAULT; }

// What QvlFree does with an object: destroy it and release its ID.
using ObjectDisposer = void (*)(QVL_ID id, void* object);

// A new ID; Q_NULL, after a report, when they have run out.
QVL_API QVL_ID AllocateId(ObjectType type, void* object, ObjectDisposer dispose);

// Forgets the ID and any calibration attached to it. The object itself is the caller's to destroy.
QVL_API void ReleaseId(QVL_ID id);

// Disposes of any object. False, without a report, when the ID names none.
QVL_API bool FreeObject(QVL_ID id);

struct ObjectEntry {
  ObjectType type = ObjectType::None;
  void* object = nullptr;
};

// Q_HOST_SYSTEM is an object of type System.
QVL_API ObjectEntry LookUpObject(QVL_ID id);

inline ObjectType GetObjectType(QVL_ID id) { return LookUpObject(id).type; }

// Null unless the ID names a live object of that type.
template <class T>
T* FindObject(QVL_ID id, ObjectType type) {
  const ObjectEntry entry = LookUpObject(id);
  return entry.type == type ? static_cast<T*>(entry.object) : nullptr;
}

// Gives the object an ID, through which it is then owned: FreeObject deletes it.
template <class T>
QVL_ID AdoptObject(ObjectType type, std::unique_ptr<T> object) {
  const QVL_ID id = AllocateId(type, object.get(), [](QVL_ID ownId, void* owned) {
    ReleaseId(ownId);
    delete static_cast<T*>(owned);
  });
  if (id != Q_NULL)
    static_cast<void>(object.release());
  return id;
}

// How many IDs are in use; the way to see a leak.
QVL_API int64_t LiveObjectCount();

}  // namespace qvl::core
