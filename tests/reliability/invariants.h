// What must hold for an object, whatever was done to it. None of these leaves an error behind.
#pragma once

#include <qvl/qvl.h>

#include <string>

namespace qvl::test {

// Bytes that differ when a user could tell that the object has changed.
std::string StateOfContext(QVL_ID context);
std::string StateOfOffset(QVL_ID offset);
std::string StateOfBuffer(QVL_ID buffer);

// The context saves, and what is restored from that answers as it does.
void ExpectRestorable(QVL_ID context);

// Its poses are finite, and it converts a finite point to a finite one, or says that it cannot.
void ExpectSoundCalibration(QVL_ID contextOrImage);

}  // namespace qvl::test
