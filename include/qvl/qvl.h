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

/* Settings of a graphics context, with their values at creation. */
#define Q_FONT 7                   /* Q_FONT_SMALL */
#define Q_FONT_SCALE_X 8           /* 1; multiplies the character cell */
#define Q_FONT_SCALE_Y 9           /* 1 */
#define Q_TEXT_ALIGN_HORIZONTAL 58 /* Q_ALIGN_LEFT: the side of the text that lies at its point */
#define Q_TEXT_ALIGN_VERTICAL 71   /* Q_ALIGN_TOP */
#define Q_GRAPHICS_UNITS 121       /* Q_PIXEL_UNITS */
#define Q_COLOR 256                /* set: a grey level or Q_RGB(); inquired: the colour's grey level */
#define Q_COLOR_RED 264
#define Q_COLOR_GREEN 272
#define Q_COLOR_BLUE 288
#define Q_DRAW_ZOOM_X 1203   /* 1; destination pixels per image pixel */
#define Q_DRAW_ZOOM_Y 1204   /* 1 */
#define Q_DRAW_OFFSET_X 1205 /* 0; the image pixel shown in the destination's top-left corner */
#define Q_DRAW_OFFSET_Y 1206 /* 0 */

#define Q_FONT_SMALL 1  /* 8 x 16 pixels a character */
#define Q_FONT_MEDIUM 2 /* 12 x 24 */
#define Q_FONT_LARGE 3  /* 16 x 32 */
#define Q_ALIGN_CENTER 128
#define Q_ALIGN_LEFT 256
#define Q_ALIGN_RIGHT 512
#define Q_ALIGN_TOP 1024
#define Q_ALIGN_BOTTOM 2048
#define Q_PIXEL_UNITS 4096
#define Q_WORLD_UNITS 8192
#define Q_RGB(red, green, blue) (0x40000000 + (red) + (green)*0x100 + (blue)*0x10000) /* each 0 to 255 */

/* A packed function call, and the function of a module that runs one. */
typedef struct QvlCallRecord QvlCallRecord;
typedef void (*QvlUnpackFunction)(QvlCallRecord* record);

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

/* Creates a graphics context: the colour and the other settings that drawing functions use. The components
 * are sample values, limited to what the destination can hold; a one-band image gets their luminance. In
 * place of a context, Q_DEFAULT draws with 255 in every band. */
QVL_API QVL_ID QvlGraphicsCreate(int red, int green, int blue);

/* Change and read one of the settings above. No other thread may be using the context while it changes. */
QVL_API void QvlGraphicsControl(QVL_ID graphics, int64_t setting, double value);
QVL_API double QvlGraphicsInquire(QVL_ID graphics, int64_t setting);

/* Creates a graphics list: a destination that records drawings, each with the settings it was made with. */
QVL_API QVL_ID QvlGraphicsListCreate(void);

/* Draws what the list has recorded into an image, through that image's calibration. The list is kept. */
QVL_API void QvlGraphicsListRender(QVL_ID list, QVL_ID image);

/* Frees any object, calibration contexts included. No other thread may be using it. Freeing Q_NULL does
 * nothing and reports nothing, as free(NULL) does. */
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
