/*
 * Brings a grid image into the form that the search reads. PrepareGridImage starts with a holder
 * that does not own the caller's image, and replaces it by a temporary copy where the bands, the
 * sample type or the kind of buffer demand it. Later steps are skipped once the holder is empty,
 * so a failed allocation reaches the caller as an empty holder.
 */
#include "grid/grid_image.h"

#include <cstdint>
#include <span>
#include <vector>

#include "grid/common/temporary_image.h"
#include "platform/core/buffer_copy.h"
#include "platform/image/convert.h"
#include "platform/image/statistics.h"

namespace qvl::cal::grid {
namespace {

using core::SampleType;

constexpr int64_t kLargestByte = 255;
constexpr int64_t kLargestWord = 65535;

// Maps the range linearly onto bytes; adding length / 2 rounds to the nearest. For a range of 1000
// to 3000 the ends become 1 and 254, and 2000 becomes 1 + (253 * 1000 + 1000) / 2000 = 128.
void StretchToBytes(const core::ImageBufferInfo& words, image::Extremes range,
                    const core::ImageBufferInfo& bytes) {
  const int64_t first = range.minimum == 0 ? 0 : 1;
  const int64_t last = range.maximum == kLargestWord ? kLargestByte : kLargestByte - 1;
  const int64_t length = range.maximum - range.minimum;
  // A flat image has no length to divide by.
  if (length == 0)
    return core::FillBuffer(bytes, static_cast<double>(last));

  std::vector<uint8_t> ramp(kLargestWord + 1);
  for (int64_t step = 0; step <= length; ++step)
    ramp[range.minimum + step] = static_cast<uint8_t>(first + ((last - first) * step + length / 2) / length);
  image::MapThroughTable(words, bytes, std::span<const uint8_t, kLargestWord + 1>(ramp));
}

// Keeps the sample type, so that ToBytes still sees 16-bit colour at its full depth.
CBufferIdHolder ToLuminance(const core::ImageBufferInfo& colour) {
  CBufferIdHolder luminance = AllocateTemporaryImage(colour, colour.type);
  if (luminance)
    image::ConvertToLuminance(colour, *luminance);
  return luminance;
}

CBufferIdHolder ToBytes(const core::ImageBufferInfo& grey) {
  CBufferIdHolder bytes = AllocateTemporaryImage(grey, SampleType::UInt8);
  if (!bytes)
    return bytes;
  // Words that all fit in a byte keep their values: a maximum of 200 is copied, not stretched.
  if (const image::Extremes range = image::FindExtremes(grey); range.maximum > kLargestByte)
    StretchToBytes(grey, range, *bytes);
  else
    core::CopyBuffer(grey, *bytes);
  return bytes;
}

// The search reads an image's own bytes where they lie. The bytes of an array or of a lookup table are copied
// into an image first, as is any other buffer.
bool IsSearchedInPlace(const core::ImageBufferInfo& buffer) {
  return buffer.kind == core::ObjectType::Image && buffer.data != nullptr && buffer.bands == 1 &&
         buffer.type == SampleType::UInt8;
}

}  // namespace

CBufferIdHolder PrepareGridImage(QVL_ID image) {
  CBufferIdHolder prepared(image, Ownership::NotOwned);
  if (!prepared || !core::IsUnsigned(prepared->type) || core::BitDepth(prepared->type) > 16) {
    // Only with parameter checking off.
    core::ReportError(nullptr, ErrorCode::InvalidParameter,
                      u"The buffer containing the calibration grid must be unsigned and 16 bits or less.");
    return {};
  }
  if (prepared->bands > 1)
    prepared = ToLuminance(*prepared);
  if (prepared && !IsSearchedInPlace(*prepared))
    prepared = ToBytes(*prepared);
  return prepared;
}

}  // namespace qvl::cal::grid
