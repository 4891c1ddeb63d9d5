// libqvlcode.so: reads one Data Matrix symbol (ECC 200, square or oblong) that takes up much of an image.
//
// The symbol needs next to no quiet zone, and other print may reach in from the image's border. Positions are
// pixels, x right and y down, with pixel centres at integers. Different objects may be used from different
// threads at once.
#pragma once

#include <qvl/qvl.h>

#include <cstdint>

namespace qvl::core {
struct ImageBufferInfo;
}

namespace qvl::code {

// What QcodeFree takes.
struct Object {
  virtual ~Object() = default;
};

// The models to look for.
struct Context : Object {};

// One kind of symbol, and its controls. It belongs to its context.
struct Model;

// The outcome of one reading.
struct Result : Object {};

enum class CodeType : int64_t { DataMatrix = 2 };

enum class Control : int64_t {
  Foreground = 4,    // starts at Dark
  Mirroring = 1413,  // starts at Unmirrored
};

// The colour of a symbol's solid sides.
enum class Foreground : int64_t { Bright = 128, Dark = 256, Any = 384 };

enum class Mirroring : int64_t { Mirrored = 0x10000, Unmirrored = 0x4000000, Any = 0x11000000 };

enum class Status : int64_t { Decoded = 0, NotFound = 1 };

// Each comment begins with the type that QcodeGetResult writes. Without a symbol the text is empty.
enum class Item : int64_t {
  Status = 0x8000008002,     // Status
  TextSize = 0x58000000000,  // int64_t: bytes, with the terminating null
  Text = 3,                  // char[TextSize]: UTF-8
  Mirroring = 0x8000000585,  // Mirroring
  CentreX = 34,              // double
  CentreY = 35,              // double

  // double: degrees in [0, 360), counter-clockwise on screen. At 0 the solid sides are left and bottom, in a
  // mirrored symbol too: that one is reflected about the line that halves the angle between them.
  Angle = 2048,
};

}  // namespace qvl::code

extern "C" {

QVL_API qvl::code::Context* QcodeAlloc();
QVL_API qvl::code::Result* QcodeAllocResult();
QVL_API void QcodeFree(qvl::code::Object* object);

// Adds a model to the context. Null for an unknown type.
QVL_API qvl::code::Model* QcodeModel(qvl::code::Context* context, qvl::code::CodeType type);

// A value that is none of the control's is ignored.
QVL_API void QcodeControlDouble(qvl::code::Model* model, qvl::code::Control control, double value);

// Keeps the first symbol that fits one of the models. The image is 8-bit unsigned, with one band.
QVL_API void QcodeRead(const qvl::code::Context* context, const qvl::core::ImageBufferInfo* image,
                       qvl::code::Result* result);

QVL_API void QcodeGetResult(const qvl::code::Result* result, qvl::code::Item item, void* value);

}  // extern "C"
