// Picture files, which are the application's business: the library itself reads and writes only TIFF.
#pragma once

#include <qvl/qvl.h>

// A PNG, JPEG or TIFF file as a new 8-bit colour image; Q_NULL, after a message, when it cannot be read.
QVL_ID ReadPicture(const char* path);

bool WritePng(const char* path, QVL_ID image);
