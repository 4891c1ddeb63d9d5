/*
 * Moves samples between buffers, packed memory and arrays of doubles, converting types where the
 * two sides differ. The walkers ForEachPackedRun and ForFirstSamples settle the sample type once
 * and hand runs or single samples to a small function; ConvertRow does the like for a pair of
 * types. Each public function that changes a buffer ends with MarkWritten, so that the write count
 * follows the samples.
 */
#include "platform/core/buffer_copy.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qvl::core {
namespace {

template <class Sample>
Sample ToSample(double value, SampleType type) {
  return type == SampleType::Binary ? Sample(value != 0) : Saturate<Sample>(value);
}

// Calls transfer(samples, their place in packed memory, size) for every sample, in runs as long as possible.
template <class Byte, class Transfer>
void ForEachPackedRun(const ImageBufferInfo& buffer, Byte* packed, BandLayout layout, Transfer transfer) {
  VisitSampleType(buffer.type, [&]<class Sample>(Sample) {
    const int64_t width = buffer.width, bands = buffer.bands;
    for (int64_t y = 0; y < buffer.height; ++y) {
      for (int64_t band = 0; band < bands; ++band) {
        Sample* const row = buffer.Row<Sample>(y, band);
        // With one band both layouts are the same, so a whole row can go in one call.
        if (bands == 1 || layout == BandLayout::Planar) {
          // In a 4 x 3 buffer of 2-byte samples, row 2 of band 1 starts at byte (1 * 3 + 2) * 4 *
          // 2 = 40.
          transfer(row, packed + (band * buffer.height + y) * width * sizeof(Sample), width * sizeof(Sample));
          continue;
        }
        // Interleaved bands lie side by side in each pixel, so samples go singly. In a 4-wide,
        // 3-band buffer of 2-byte samples, x = 1, y = 2, band 1 is at byte ((2 * 4 + 1) * 3 + 1) *
        // 2 = 56.
        for (int64_t x = 0; x < width; ++x)
          transfer(row + x, packed + ((y * width + x) * bands + band) * sizeof(Sample), sizeof(Sample));
      }
    }
  });
}

// Calls visit(sample, index) for the first `count` samples of the first band.
template <class Visitor>
void ForFirstSamples(const ImageBufferInfo& buffer, int64_t count, Visitor visit) {
  VisitSampleType(buffer.type, [&]<class Sample>(Sample) {
    // The index runs on from row to row and skips the padding: in a buffer 3 wide, index 4 is x =
    // 1, y = 1. A count beyond the buffer's size simply ends with the last row.
    for (int64_t y = 0, index = 0; y < buffer.height; ++y) {
      for (int64_t x = 0; x < buffer.width && index < count; ++x)
        visit(buffer.Row<Sample>(y)[x], index++);
    }
  });
}

void ConvertRow(const std::byte* source, SampleType sourceType, std::byte* destination,
                SampleType destinationType, int64_t width) {
  // Equal types are copied byte for byte. The two rows must not overlap, as memcpy does not allow
  // it.
  if (sourceType == destinationType) {
    std::memcpy(destination, source, width * BytesPerSample(sourceType));
    return;
  }
  VisitSampleType(sourceType, [&]<class From>(From) {
    VisitSampleType(destinationType, [&]<class To>(To) {
      const auto* const from = reinterpret_cast<const From*>(source);
      auto* const to = reinterpret_cast<To*>(destination);
      using Limits = std::numeric_limits<To>;
      // Tests against zero instead of narrowing: 256 becomes 1, where keeping its low 8 bits would
      // give 0.
      if (destinationType == SampleType::Binary)
        std::transform(from, from + width, to, [](From value) { return To(value != 0); });
      else if constexpr (std::is_integral_v<From> && std::is_integral_v<To>)
        std::transform(from, from + width, to, [](int64_t value) {
          // The value is still whole in 64 bits when it is clamped, so for an 8-bit unsigned
          // destination 300 becomes 255 and -5 becomes 0.
          return To(std::clamp<int64_t>(value, Limits::min(), Limits::max()));
        });
      else
        std::transform(from, from + width, to, Saturate<To>);
    });
  });
}

// A one-band source feeds each band of a colour destination. A one-band destination takes only the
// first band of a colour source.
int64_t SourceBand(const ImageBufferInfo& source, int64_t band) { return std::min(band, source.bands - 1); }

// A packed copy of a buffer's samples, in `storage`.
ImageBufferInfo Snapshot(const ImageBufferInfo& buffer, std::vector<std::byte>& storage) {
  // Type, size and ID carry over, and only the layout changes. The copy points into `storage`,
  // which must outlive it and not be resized meanwhile.
  ImageBufferInfo copy = buffer;
  copy.pitch = buffer.width;
  copy.bandPitch = buffer.width * buffer.height;
  storage.resize(copy.bandPitch * buffer.bands * BytesPerSample(buffer.type));
  copy.data = storage.data();
  // Planar, to match the band pitch set above.
  ReadSamples(buffer, copy.data, BandLayout::Planar);
  return copy;
}

}  // namespace

void ReadSamples(const ImageBufferInfo& buffer, void* samples, BandLayout layout) {
  ForEachPackedRun(buffer, static_cast<std::byte*>(samples), layout,
                   [](const void* own, std::byte* packed, size_t size) { std::memmove(packed, own, size); });
}

void WriteSamples(const ImageBufferInfo& buffer, const void* samples, BandLayout layout) {
  const auto* const bytes = static_cast<const std::byte*>(samples);
  // Packed bytes may hold any nonzero value for true. They are stored as 1, so a 255 does not end
  // up in a binary buffer.
  if (buffer.type == SampleType::Binary) {
    ForEachPackedRun(buffer, bytes, layout, [](void* own, const std::byte* packed, size_t size) {
      std::transform(packed, packed + size, static_cast<uint8_t*>(own),
                     [](std::byte value) { return value != std::byte{0}; });
    });
  } else {
    ForEachPackedRun(buffer, bytes, layout, [](void* own, const std::byte* packed, size_t size) {
      std::memmove(own, packed, size);
    });
  }
  MarkWritten(buffer);
}

// Where there are more values than samples, the surplus entries keep what they held.
void ReadValues(const ImageBufferInfo& buffer, std::span<double> values) {
  ForFirstSamples(buffer, std::ssize(values), [&](auto sample, int64_t index) { values[index] = sample; });
}

void WriteValues(const ImageBufferInfo& buffer, std::span<const double> values) {
  ForFirstSamples(buffer, std::ssize(values), [&]<class Sample>(Sample& sample, int64_t index) {
    sample = ToSample<Sample>(values[index], buffer.type);
  });
  MarkWritten(buffer);
}

void CopyBuffer(const ImageBufferInfo& source, const ImageBufferInfo& destination) {
  const Rectangle common{0, 0, std::min(source.width, destination.width),
                         std::min(source.height, destination.height)};
  std::vector<std::byte> storage;
  // Without the snapshot, copying an image onto itself one row lower would read rows that had
  // already been overwritten. Only the common area is copied aside, and the loops below stay
  // within it for either choice.
  const ImageBufferInfo from = Overlap(source, destination) ? Snapshot(source.View(common), storage) : source;
  for (int64_t band = 0; band < destination.bands; ++band) {
    for (int64_t y = 0; y < common.height; ++y) {
      ConvertRow(from.RowBytes(y, SourceBand(from, band)), from.type, destination.RowBytes(y, band),
                 destination.type, common.width);
    }
  }
  MarkWritten(destination);
}

// The first band of the mask serves all bands of the destination, and any nonzero mask sample
// selects its pixel. Mask and source rows are converted into temporary rows first, so the inner
// loop deals with one type.
void CopyWhere(const ImageBufferInfo& source, const ImageBufferInfo& destination,
               const ImageBufferInfo& mask) {
  const int64_t width = std::min({source.width, destination.width, mask.width});
  const int64_t height = std::min({source.height, destination.height, mask.height});
  VisitSampleType(destination.type, [&]<class Sample>(Sample) {
    std::vector<Sample> values(width);
    std::vector<uint8_t> selected(width);
    for (int64_t y = 0; y < height; ++y) {
      ConvertRow(mask.RowBytes(y), mask.type, reinterpret_cast<std::byte*>(selected.data()),
                 SampleType::Binary, width);
      for (int64_t band = 0; band < destination.bands; ++band) {
        ConvertRow(source.RowBytes(y, SourceBand(source, band)), source.type,
                   reinterpret_cast<std::byte*>(values.data()), destination.type, width);
        Sample* const row = destination.Row<Sample>(y, band);
        // Unselected samples are written back with their own value, so no other thread may change
        // them during the copy.
        for (int64_t x = 0; x < width; ++x)
          row[x] = selected[x] != 0 ? values[x] : row[x];
      }
    }
  });
  MarkWritten(destination);
}

double ColorComponent(double color, int64_t band) {
  // The negated form also catches NaN, whose conversion to an integer below would be undefined. A
  // value outside the range goes to each band unchanged.
  if (!(color >= PackColor(0, 0, 0) && color <= PackColor(255, 255, 255)))
    return color;
  // The lowest byte belongs to band 0: low bytes of 0x030201 give 1, 2 and 3 for bands 0, 1 and 2.
  return static_cast<uint8_t>(static_cast<int64_t>(color) >> (8 * band));
}

void FillBuffer(const ImageBufferInfo& buffer, double value) {
  const bool mayBePacked = BitDepth(buffer.type) <= 16;  // Wider samples can hold such a value itself.
  VisitSampleType(buffer.type, [&]<class Sample>(Sample) {
    for (int64_t band = 0; band < buffer.bands; ++band) {
      // Worked out once for each band. A buffer with one band takes just the first component of a
      // packed colour.
      const auto sample = ToSample<Sample>(mayBePacked ? ColorComponent(value, band) : value, buffer.type);
      // Fills `width` samples and not the pitch, so in a region the parent's pixels beside it are
      // untouched.
      for (int64_t y = 0; y < buffer.height; ++y)
        std::fill_n(buffer.Row<Sample>(y, band), buffer.width, sample);
    }
  });
  MarkWritten(buffer);
}

void FillRamp(const ImageBufferInfo& table, int64_t first, double firstValue, int64_t last,
              double lastValue) {
  // A ramp of a single entry has slope 0 and takes firstValue, which also avoids dividing by zero.
  const double slope = last > first ? (lastValue - firstValue) / static_cast<double>(last - first) : 0;
  // The walk starts at entry 0, so reaching `last` takes last + 1 entries; those before `first`
  // are passed over unchanged. From 0 at entry 10 to 100 at entry 20 the slope is 10, and entry 15
  // gets 50. A ramp that runs past the table is cut off at its end.
  ForFirstSamples(table, last + 1, [&]<class Sample>(Sample& sample, int64_t index) {
    if (index >= first)
      sample = ToSample<Sample>(firstValue + slope * static_cast<double>(index - first), table.type);
  });
  MarkWritten(table);
}

}  // namespace qvl::core
