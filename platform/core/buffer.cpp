/*
 * Creates, finds and moves the records that describe sample memory. Each record is registered
 * under an ID, and Find turns that ID back into the record. A region has a record of its own but
 * shares its parent's Storage, which keeps the block alive and counts writes for all who share it.
 * Creation checks its arguments before it allocates, and a refusal is reported and gives Q_NULL.
 */
#include "platform/core/buffer.h"

#include <atomic>
#include <memory>

#include "platform/core/calibration_service.h"
#include "platform/core/errors.h"
#include "platform/os/zeroed_block.h"

namespace qvl::core {
namespace {

constexpr int64_t kRowAlignment = os::kBlockAlignment;
constexpr int64_t kLargestBuffer = int64_t{1} << 37;  // bytes; also keeps every offset far from overflow

// The samples, shared by a buffer and all its regions.
struct Storage {
  std::shared_ptr<std::byte> block;  // null for the caller's memory
  std::atomic<uint64_t> writeCount = 0;
};

struct Buffer {
  ImageBufferInfo info;
  std::shared_ptr<Storage> storage;
  // A copy rather than a pointer, so MoveRegion has bounds and an address to work from that do not
  // depend on the parent's record.
  std::optional<ImageBufferInfo> parent;  // of a region, as it was when the region was made
};

bool IsBufferKind(ObjectType type) {
  using enum ObjectType;
  return type == Image || type == Array || type == Lut || type == Kernel;
}

// The kind is tested before the cast, because an ID may name an object that is no buffer.
Buffer* Find(QVL_ID id) {
  const ObjectEntry entry = LookUpObject(id);
  return IsBufferKind(entry.type) ? static_cast<Buffer*>(entry.object) : nullptr;
}

QVL_ID Refuse(std::u16string_view message) {
  ReportError(nullptr, ErrorCode::InvalidParameter, message);
  return Q_NULL;
}

QVL_ID ReportTooLarge() {
  ReportError(nullptr, ErrorCode::NotEnoughMemory, u"Not enough host memory to allocate the buffer.");
  return Q_NULL;
}

// Divides instead of multiplying, so huge sizes cannot overflow. The height and the pixel size
// must be at least 1. With 2^20 rows of 4-byte pixels the widest row allowed is 2^15 pixels.
bool FitsInMemory(int64_t width, int64_t height, int64_t bytesPerPixel) {
  return width <= kLargestBuffer / bytesPerPixel / height;
}

// For positive values: RoundUp(65, 64) is 128 / 64 * 64 = 128, and 64 stays 64.
int64_t RoundUp(int64_t value, int64_t multiple) { return (value + multiple - 1) / multiple * multiple; }

QVL_ID Register(Buffer buffer) {
  auto owned = std::make_unique<Buffer>(std::move(buffer));
  // Refers to the heap object, which stays where it is when the owning pointer is moved into
  // AdoptObject.
  ImageBufferInfo& info = owned->info;
  const QVL_ID id = AdoptObject(info.kind, std::move(owned));
  if (id != Q_NULL)
    info.id = id;
  return id;
}

// One past the last sample of the last band, leaving out the padding of that last row.
const std::byte* EndOfSamples(const ImageBufferInfo& buffer) {
  return buffer.RowBytes(buffer.height - 1, buffer.bands - 1) + buffer.width * BytesPerSample(buffer.type);
}

constexpr std::u16string_view kNotPositive = u"The width and the height must be at least 1.";
constexpr std::u16string_view kOutsideParent = u"A region must be at least 1 x 1 and lie inside its parent.";

}  // namespace

QVL_ID AllocateBuffer(ObjectType kind, int64_t width, int64_t height, int64_t bands, SampleType type) {
  if (!IsBufferKind(kind))
    return Refuse(u"The kind must be Q_IMAGE, Q_ARRAY or Q_LUT.");
  if (width < 1 || height < 1)
    return Refuse(kNotPositive);
  if (bands != 1 && bands != 3)
    return Refuse(u"The number of bands must be 1 or 3.");
  const int64_t sampleSize = BytesPerSample(type);
  if (!FitsInMemory(width, height, bands * sampleSize))
    return ReportTooLarge();

  const bool alignRows = kind == ObjectType::Image && width >= kRowAlignment;
  // The alignment is in bytes and the pitch in samples, hence the division. Other kinds, and
  // images narrower than the alignment, have no gap between rows.
  const int64_t pitch = alignRows ? RoundUp(width, kRowAlignment / sampleSize) : width;
  auto storage = std::make_shared<Storage>();
  storage->block = os::AllocateZeroedBlock(pitch * height * bands * sampleSize);
  // Taken now, because the storage is moved into the record below.
  std::byte* const data = storage->block.get();
  if (data == nullptr)
    return ReportTooLarge();
  return Register(
      {{Q_NULL, kind, width, height, bands, type, data, pitch, pitch * height}, std::move(storage)});
}

QVL_ID WrapBuffer(ObjectType kind, void* samples, int64_t width, int64_t height, int64_t rowBytes,
                  SampleType type) {
  const int64_t sampleSize = BytesPerSample(type);
  if (samples == nullptr)
    return Refuse(u"The pixel pointer cannot be null.");
  if (width < 1 || height < 1)
    return Refuse(kNotPositive);
  // The width is at least 1 here, so the first test also refuses zero and negative row sizes. Ten
  // 2-byte samples need at least 20 bytes.
  if (rowBytes / sampleSize < width || !FitsInMemory(rowBytes, height, 1))
    return Refuse(u"The row size must hold a row, and the rows must fit in memory.");
  // The pitch counts whole samples, so a remainder would shift each following row.
  if (rowBytes % sampleSize != 0 || reinterpret_cast<uintptr_t>(samples) % sampleSize != 0)
    return Refuse(u"The pixel pointer and the row size must be multiples of the sample size.");
  // The storage has no block and serves only to count writes. The caller's memory must outlive the
  // buffer and its regions.
  return Register(
      {{Q_NULL, kind, width, height, 1, type, static_cast<std::byte*>(samples), rowBytes / sampleSize},
       std::make_shared<Storage>()});
}

QVL_ID AllocateRegion(QVL_ID parentId, const Rectangle& area) {
  const Buffer* const parent = Find(parentId);
  if (parent == nullptr)
    return Refuse(u"The parent is not a buffer.");
  if (!parent->info.Contains(area))
    return Refuse(kOutsideParent);
  // The parent may be a region itself. An area at (10, 5) in a region at (100, 20) gets the
  // offsets (110, 25).
  const QVL_ID id = Register({parent->info.View(area), parent->storage, parent->info});
  if (id != Q_NULL)
    PlaceRegion(id, parentId, area.x, area.y);
  return id;
}

bool MoveRegion(QVL_ID id, const Rectangle& area) {
  Buffer* const region = Find(id);
  if (region == nullptr || !region->parent || !region->parent->Contains(area)) {
    Refuse(kOutsideParent);
    return false;
  }
  // The area is measured from the parent's corner, not from where the region is now, so repeating
  // a move changes nothing.
  region->info = region->parent->View(area);
  // The view carries the parent's ID, so the region's own must be put back.
  region->info.id = id;
  ++region->storage->writeCount;  // It shows other samples now.
  PlaceRegion(id, region->parent->id, area.x, area.y);
  return true;
}

const ImageBufferInfo* FindBuffer(QVL_ID id) {
  const Buffer* const buffer = Find(id);
  return buffer != nullptr ? &buffer->info : nullptr;
}

void MarkWritten(const ImageBufferInfo& info) {
  if (Buffer* const buffer = Find(info.id))
    ++buffer->storage->writeCount;
}

// Zero means either that nothing was written or that the ID names no buffer.
uint64_t WriteCount(const ImageBufferInfo& info) {
  const Buffer* const buffer = Find(info.id);
  return buffer != nullptr ? buffer->storage->writeCount.load() : 0;
}

bool Overlap(const ImageBufferInfo& a, const ImageBufferInfo& b) {
  // Compares whole address ranges, with std::less because the pointers may belong to unrelated
  // blocks. The left and right halves of one image overlap by this test, as their rows alternate
  // in memory, though they share no sample.
  const std::less<const std::byte*> before;
  return before(a.data, EndOfSamples(b)) && before(b.data, EndOfSamples(a));
}

}  // namespace qvl::core
