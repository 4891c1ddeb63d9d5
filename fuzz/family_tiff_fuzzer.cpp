// Reads an input with the family's own TIFF reader: strictly, and then leniently with skipped tags; and
// restores a calibration from it through that reader.
#include "fuzzing.h"
#include "inquiries.h"
#include "persist/imagefile/image_file.h"
#include "restored_calibration.h"

using namespace qvl::cal::imagefile;

namespace {

constexpr uint64_t kMostPixels = 1 << 18;

void ReadEverything(CQVLImageFile& file) {
  if (!file.ReadImageDirectory())
    return;
  BlockReadError error;
  file.ReadImageFilePrivateHeader(error);
  for (const Inquiry inquiry : qvl::fuzz::kInquiries)
    file.InquireImageFileValue(inquiry, error);
  if (const uint64_t pixels = uint64_t{file.header().width} * file.header().length; pixels <= kMostPixels) {
    ByteTable image(pixels);
    file.FaxDecodeImage(image);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const qvl::fuzz::InputFile input({data, size});
  CQVLImageFile strict(input.path());
  ReadEverything(strict);

  CQVLImageFile lenient(input.path(),
                        {.lenient = true, .wideType6 = true, .directoryIndex = strict.directoryCount() - 1});
  lenient.AddSkippedTagRange(Tag::StripByteCounts, Tag::Software);
  ReadEverything(lenient);
  qvl::fuzz::RequireSoundRestore(input.path(), qvl::core::TiffReader::Family);
  return 0;
}
