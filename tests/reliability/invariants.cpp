/*
 * Questions an object through the library's calls and gathers the answers in maps from a name to a
 * number. The State functions flatten such maps into bytes, after the saved block of a context or
 * the samples of a buffer, so that a caller can compare two states as strings. ExpectRestorable
 * compares the maps themselves, entry by entry and with a tolerance. A refused question is
 * expected on the way: TakeError takes its error and decides whether the answer is kept.
 */
#include "reliability/invariants.h"

#include <cmath>
#include <map>
#include <vector>

#include "support/api_test.h"
#include "support/scene.h"

namespace qvl::test {
namespace {

using Answers = std::map<std::string, double>;

// The first call has no buffer and asks for the size; the second fills a block of exactly that
// size.
std::string Save(QVL_ID context) {
  int64_t size = 0;
  QcalStreamA(nullptr, Q_DEFAULT, Q_INQUIRE_SIZE_BYTE, Q_MEMORY, Q_DEFAULT, Q_DEFAULT, &context, &size);
  std::string block(size, '\0');
  QcalStreamA(block.data(), Q_DEFAULT, Q_STORE, Q_MEMORY, Q_DEFAULT, Q_DEFAULT, &context, nullptr);
  EXPECT_TRUE(NoError());
  return block;
}

// A question that is refused has no entry.
Answers Inquiries(QVL_ID id, std::initializer_list<int64_t> types) {
  Answers answers;
  for (const int64_t type : types) {
    if (const double value = Inquire(id, type); TakeError().code == 0)
      answers["inquiry " + std::to_string(type)] = value;
  }
  return answers;
}

Answers Geometry(QVL_ID id) {
  Answers answers;
  for (const int64_t direction : {Q_FROM_PIXELS, Q_TO_PIXELS}) {
    Vec2 result;
    QcalTransformCoordinate(id, direction, 71, 52, &result.x, &result.y);
    // A refusal in either direction empties the whole map, and the coordinate systems are then not
    // asked for.
    if (TakeError().code != 0)
      return {};
    answers["x in direction " + std::to_string(direction)] = result.x;
    answers["y in direction " + std::to_string(direction)] = result.y;
  }
  for (int64_t system = Q_RELATIVE_COORDINATE_SYSTEM; system <= Q_ROBOT_BASE_COORDINATE_SYSTEM; ++system) {
    Vec3 origin;
    QcalGetCoordinateSystem(id, system, Q_DEFAULT, Q_POSE_TRANSLATION, Q_NULL, &origin.x, &origin.y,
                            &origin.z, nullptr);
    // Unequal weights let one number tell the axes apart: (1, 2, 3) gives 1.517 and (2, 1, 3)
    // gives 1.433.
    if (TakeError().code == 0)
      answers["origin of system " + std::to_string(system)] = origin.x / 4 + origin.y / 3 + origin.z / 5;
  }
  return answers;
}

Answers Everything(QVL_ID context) {
  Answers answers = Geometry(context);
  answers.merge(Inquiries(
      context, {Q_IS_CALIBRATED, Q_MODEL_MODE, Q_CAMERA_FOCAL_SCALE, Q_CAMERA_DISTORTION, Q_USER_SCALE_X}));
  if (Inquire(context, Q_IS_CALIBRATED) != 0)
    answers.merge(Inquiries(
        context, {Q_RECORD_COUNT, Q_RECORD_POINT_COUNT, Q_UNITS_PER_PIXEL_X, Q_OVERALL_MEAN_PIXEL_ERROR}));
  return answers;
}

// The map is sorted by name, so the order of the questions does not show in the bytes. Values go
// in bit for bit, without a tolerance.
std::string BytesOf(const Answers& answers) {
  std::string bytes;
  for (const auto& [name, value] : answers)
    bytes.append(name).append(reinterpret_cast<const char*>(&value), sizeof value);
  return bytes;
}

bool Agree(double a, double b) {
  // Equality comes first for infinities, whose difference is NaN. The tolerance is 1e-6 near zero
  // and grows with a: at 1000 it is about 0.001.
  return a == b || (std::isnan(a) && std::isnan(b)) || std::abs(a - b) <= 1e-6 * (1 + std::abs(a));
}

}  // namespace

std::string StateOfContext(QVL_ID context) { return Save(context) + BytesOf(Geometry(context)); }

std::string StateOfOffset(QVL_ID offset) {
  return BytesOf(Inquiries(offset, {Q_FIXTURING_X, Q_FIXTURING_Y, Q_FIXTURING_ANGLE}));
}

std::string StateOfBuffer(QVL_ID buffer) {
  QbufShape shape{};
  QbufDescribe(buffer, &shape);
  // The low byte of the type is the depth in bits, rounded up to whole bytes: 1 gives 1 and 64
  // gives 8.
  const int64_t bytesPerSample = ((shape.type & 0xFF) + 7) / 8;
  std::string samples(shape.width * shape.height * shape.bands * bytesPerSample, '\0');
  QbufRead(buffer, samples.data());
  return samples + BytesOf(Geometry(buffer)) +
         BytesOf(Inquiries(buffer, {Q_OWNING_CALIBRATION, Q_IMAGE_OFFSET_X, Q_Z_REFERENCE}));
}

void ExpectRestorable(QVL_ID context) {
  std::string block = Save(context);
  QVL_ID id = Q_NULL;
  QcalStreamA(block.data(), Q_DEFAULT, Q_RESTORE, Q_MEMORY, Q_DEFAULT, Q_DEFAULT, &id, nullptr);
  const OwnedId copy(id);
  ASSERT_TRUE(NoError()) << "the context saves but cannot be restored";

  // Not a part of the calibration, and so not saved.
  QcalControlDouble(copy, Q_COORDINATE_SYSTEM_TARGET, Inquire(context, Q_COORDINATE_SYSTEM_TARGET));
  const Answers restored = Everything(copy);
  for (const auto& [name, value] : Everything(context)) {
    const auto found = restored.find(name);
    ASSERT_TRUE(found != restored.end()) << "the restored context lacks " << name;
    ASSERT_TRUE(Agree(value, found->second))
        << name << " is restored as " << found->second << ", not " << value;
  }
}

// A refused conversion leaves Geometry empty, and the loop then passes with nothing to check.
void ExpectSoundCalibration(QVL_ID contextOrImage) {
  for (const auto& [name, value] : Geometry(contextOrImage))
    ASSERT_TRUE(std::isfinite(value)) << name << " is " << value;
}

}  // namespace qvl::test
