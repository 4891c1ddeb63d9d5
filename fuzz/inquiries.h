#pragma once

#include "persist/imagefile/image_header.h"

namespace qvl::fuzz {

using cal::imagefile::Inquiry;

// Those whose answers are computed, and not just stored.
inline constexpr Inquiry kInquiries[] = {
    Inquiry::Bands,           Inquiry::SampleType, Inquiry::FormatFlags,
    Inquiry::ColormapEntries, Inquiry::Attribute,  Inquiry::FileFormat,
    Inquiry::HasCalibration,  Inquiry::Parameter3, Inquiry::Parameter11,
};

}  // namespace qvl::fuzz
