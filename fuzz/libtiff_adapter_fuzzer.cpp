// Reads an input through the libtiff adapter, by each of its three ways to get at the pixels, and restores a
// calibration from it through the adapter.
#include "fuzzing.h"
#include "inquiries.h"
#include "persist/imagefile/libtiff_handler.h"
#include "restored_calibration.h"

using namespace qvl::cal::imagefile;

namespace {

// Each gets an adapter of its own, since a failure sticks.
template <typename Reader>
void ReadWith(std::span<const uint8_t> input, Reader read) {
  QLibTiffHandler tiff(AdapterOptions{});
  if (tiff.OpenInputMemoryStream(input) != Status::Ok || tiff.ReadImageHeader() != Status::Ok ||
      !tiff.HasPlausibleSize())
    return;
  const ImageHeader& header = tiff.header();
  read(tiff,
       PlaneShape{header.width, header.length, BytesForBits(int64_t{header.width} * header.bitsPerSample)});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadWith({data, size}, [](QLibTiffHandler& tiff, const PlaneShape& shape) {
    BlockReadError error;
    tiff.ReadPrivateHeader(error);
    for (const Inquiry inquiry : qvl::fuzz::kInquiries)
      tiff.InquireImageFile(inquiry, error);
    ByteTable plane(shape.pitch * shape.height);
    tiff.ReadMonochrome(plane.data(), shape);
  });
  ReadWith({data, size}, [](QLibTiffHandler& tiff, const PlaneShape& shape) {
    ByteTable plane(shape.pitch * shape.height);
    tiff.ReadColor({plane.data(), plane.data(), plane.data()}, shape);
  });
  ReadWith({data, size}, [](QLibTiffHandler& tiff, const PlaneShape& shape) {
    if (!tiff.UseRgbaInterface())
      return;
    std::vector<uint32_t> raster(size_t{shape.width} * shape.height);
    tiff.ReadRgbaImage(raster, shape.width, shape.height);
  });
  const qvl::fuzz::InputFile input({data, size});
  qvl::fuzz::RequireSoundRestore(input.path(), qvl::core::TiffReader::LibTiff);
  return 0;
}
