/* Image files for the Quorvel Vision Library: TIFF, with or without the image's calibration.
 *
 * Paths are UTF-8. A file that cannot be read or written gives Q_ERROR_INVALID_STREAM.
 */
#ifndef QVL_QVLIO_H
#define QVL_QVLIO_H

#include <qvl/qvl.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The flags of both functions are Q_DEFAULT for the pixels only, or Q_QVL + Q_WITH_CALIBRATION. Q_QVL alone
 * is the library's own kind of TIFF without a calibration. Any TIFF reader can show either kind. */
#define Q_QVL 1
#define Q_WITH_CALIBRATION 0x40000

/* Makes a buffer of the first image in a TIFF file: one band for grey and three for colour or a palette, with
 * the file's sample type, the top row first and 0 for black. An alpha channel is dropped. Of the usual
 * compressions LZW, PackBits and the fax codings are read; JPEG and Deflate with code 8 ("ZIP") are refused.
 *
 * With Q_WITH_CALIBRATION the image converts points as it did when it was exported, if it had a calibration.
 * It then names a context of its own, which QvlFree releases with the last object that names it. To link the
 * image to a context of yours instead, use QcalAssociate with Q_RESTORE_CALIBRATION. */
QVL_API QVL_ID QbufImport(const char* path, int64_t flags);

/* Writes a buffer as an uncompressed TIFF file. With Q_WITH_CALIBRATION the file also holds the image's
 * descriptor and the context that it names, which QcalRestore can read. A failure leaves an earlier file. */
QVL_API void QbufExport(const char* path, QVL_ID image, int64_t flags);

#ifdef __cplusplus
}
#endif

#endif /* QVL_QVLIO_H */
