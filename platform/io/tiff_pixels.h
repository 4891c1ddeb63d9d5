// Between a buffer's samples and a TIFF's.
#pragma once

#include "foundation/id_holder.h"
#include "persist/imagefile/libtiff_handler.h"
#include "platform/core/buffer.h"

namespace qvl::io {

// A new buffer with the image whose header the adapter has read. Empty on failure.
cal::CBufferIdHolder ReadPixels(cal::imagefile::QLibTiffHandler& tiff, core::ObjectType kind);

cal::imagefile::NewImage DescribeBuffer(const core::ImageBufferInfo& buffer);

// After WriteImageHeader with that description.
bool WritePixels(cal::imagefile::QLibTiffHandler& tiff, const core::ImageBufferInfo& buffer);

}  // namespace qvl::io
