/* The core of the Quorvel Vision Library: objects, buffers and errors.
 *
 * No start-up call is needed, and every function may be called from any thread. A call that fails changes
 * nothing, returns Q_NULL where it returns an ID, and leaves its reason with QvlTakeError.
 *
 * Pixel centres lie at integer coordinates; x points right and y points down. Narrow text is UTF-8 and
 * wide text is UTF-16.
 */
#ifndef QVL_QVL_H
#define QVL_QVL_H

#include <stddef.h>
#include <stdint.h>

#define QVL_API __attribute__((visibility("default")))

#ifdef __cplusplus
typedef char16_t QVL_WCHAR;
extern "C" {
#else
typedef uint_least16_t QVL_WCHAR;
#endif

/* Names an object. IDs are never reused. */
typedef int64_t QVL_ID;

#define Q_NULL 0
#define Q_DEFAULT 0x10000000
#define Q_NONE 0x8000000
#define Q_ENABLE (-9997)
#define Q_DISABLE (-9999)
#define Q_UNKNOWN (-9999)

/* The system that objects are allocated on; Q_DEFAULT means the same. */
#define Q_HOST_SYSTEM 0x7F000003

/* Kinds of buffer. */
#define Q_IMAGE 0x4
#define Q_ARRAY 0x40
#define Q_LUT 0x40000

/* A sample type is a bit count plus one of these: 1, 8, 16 or 32 unsigned; 8, 16 or 32 signed; 32 or 64
 * floating point. A 1-bit sample takes a byte, which holds 0 or 1. */
#define Q_UNSIGNED 0
#define Q_SIGNED 0x8000000
#define Q_FLOAT 0x48000000

/* Error codes. */
#define Q_ERROR_NOT_ENOUGH_MEMORY 29002
#define Q_ERROR_INVALID_PARAMETER 29003
#define Q_ERROR_PARAMETER 29004
#define Q_ERROR_CALIBRATION 29005
#define Q_ERROR_INVALID_STREAM 29007
#define Q_ERROR_INTERNAL 29008

typedef struct QbufShape {
  int64_t width, height, bands, type;
} QbufShape;

/* Creates a buffer of 1 or 3 bands, filled with zeros. */
QVL_API QVL_ID QbufCreate(int64_t kind, int64_t width, int64_t height, int64_t bands, int64_t type);

/* Makes a one-band image of the caller's pixels, without a copy. They must outlive the image and its
 * regions, and both the address and rowBytes must be multiples of the sample size. */
QVL_API QVL_ID QbufWrap(void* pixels, int64_t width, int64_t height, int64_t rowBytes, int64_t type);

/* Makes a buffer of a rectangle of another. It shares the parent's pixels, inherits its calibration, and
 * stays usable when the parent is freed. */
QVL_API QVL_ID QbufRegion(QVL_ID parent, int64_t x, int64_t y, int64_t width, int64_t height);

/* Copy all samples in or out: width x height x bands of them, in packed rows with the bands interleaved. */
QVL_API void QbufWrite(QVL_ID buffer, const void* samples);
QVL_API void QbufRead(QVL_ID buffer, void* samples);

QVL_API void QbufDescribe(QVL_ID buffer, QbufShape* shape);

/* Frees any object, calibration contexts included. No other thread may be using it. */
QVL_API void QvlFree(QVL_ID object);

/* Returns the last error code of this thread's latest failed call, or 0 when none has failed since the last
 * take. Writes all of that call's texts, one per line and cut to the capacity, and forgets them. The text
 * may be null. */
QVL_API int64_t QvlTakeError(char* text, size_t capacity);

/* The handler gets the code and the texts whenever a failed call ends, on the thread that made it. The one
 * installed at start prints to stderr; null is silent. */
QVL_API void QvlSetErrorHandler(void (*handler)(int64_t code, const char* text, void* user), void* user);

/* Checking is on at start. Turn it off only for code that is known to pass valid arguments. */
QVL_API void QvlSetParameterChecking(int enabled);

/* The most threads that one call may use, the caller's included. 0, the start value, means all cores. */
QVL_API void QvlSetThreadLimit(int64_t threads);

/* Releases what the modules created on first use. No other call may be in progress. The application's
 * objects stay valid, and the library stays usable. */
QVL_API void QvlShutdown(void);

#ifdef __cplusplus
}
#endif

#endif /* QVL_QVL_H */
