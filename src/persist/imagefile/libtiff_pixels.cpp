// Moving pixels between the family's planes and a TIFF's chunks. A chunk is a strip or a tile, and holds
// either all samples of its pixels, interleaved, or one of them.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "persist/imagefile/libtiff_handler.h"

namespace qvl::cal::imagefile {
namespace {

// The samples of one channel in a row of a chunk: the `first` of each group of `stride`.
struct Channel {
  int64_t first;
  int64_t stride;
  int64_t bits;

  int64_t IndexOf(int64_t x) const { return first + x * stride; }
};

template <typename Sample>
void CopyEvery(const uint8_t* source, int64_t sourceStride, uint8_t* target, int64_t targetStride,
               int64_t count) {
  for (int64_t i = 0; i < count; ++i)
    std::memcpy(target + i * targetStride * sizeof(Sample), source + i * sourceStride * sizeof(Sample),
                sizeof(Sample));
}

// Strides are in samples.
void CopySamples(const uint8_t* source, int64_t sourceStride, uint8_t* target, int64_t targetStride,
                 int64_t count, int64_t bits) {
  if (sourceStride == 1 && targetStride == 1) {
    std::memcpy(target, source, count * bits / 8);
    return;
  }
  switch (bits) {
    case 8: return CopyEvery<uint8_t>(source, sourceStride, target, targetStride, count);
    case 16: return CopyEvery<uint16_t>(source, sourceStride, target, targetStride, count);
    case 32: return CopyEvery<uint32_t>(source, sourceStride, target, targetStride, count);
    default: return CopyEvery<uint64_t>(source, sourceStride, target, targetStride, count);
  }
}

void ExtractChannel(const uint8_t* chunkRow, Channel channel, uint8_t* planeRow, int64_t count) {
  if (channel.bits > 1)
    return CopySamples(chunkRow + channel.first * channel.bits / 8, channel.stride, planeRow, 1, count,
                       channel.bits);
  // A channel of its own is taken byte by byte, with whatever the row's last byte holds past the pixels.
  if (channel.stride == 1) {
    std::transform(chunkRow, chunkRow + BytesForBits(count), planeRow,
                   [](uint8_t bits) { return BitReversalTable[bits]; });
    return;
  }
  std::fill_n(planeRow, BytesForBits(count), 0);
  for (int64_t x = 0; x < count; ++x) {
    const int64_t bit = channel.IndexOf(x);
    planeRow[x / 8] |= (BitReversalTable[chunkRow[bit / 8]] >> bit % 8 & 1) << x % 8;
  }
}

// Into a row of zeros.
void InsertChannel(const uint8_t* planeRow, Channel channel, uint8_t* chunkRow, int64_t count) {
  if (channel.bits > 1)
    return CopySamples(planeRow, 1, chunkRow + channel.first * channel.bits / 8, channel.stride, count,
                       channel.bits);
  for (int64_t x = 0; x < count; ++x) {
    const int64_t bit = channel.IndexOf(x);
    chunkRow[bit / 8] |= BitReversalTable[(planeRow[x / 8] >> x % 8 & 1) << bit % 8];
  }
}

// Opened without a mapping, libtiff reads a plain chunk whole from its offset, whatever its stored byte count
// says; a chunk that holds fewer bytes than its rows need would take in what follows it.
bool IsPlain(Compression compression) {
  return compression == Compression::None || compression == Compression::Unset;
}

// Calls visit(plane index, its channel) for the planes that a chunk of this sample takes part in.
template <typename Visitor>
void ForEachChannel(const ImageHeader& header, int64_t sample, int64_t planeCount, Visitor visit) {
  const int64_t stride = header.interleavedSamples();
  for (int64_t first = 0; first < stride && sample + first < planeCount; ++first)
    visit(sample + first, Channel{first, stride, header.bitsPerSample});
}

class ChunkReader {
 public:
  ChunkReader(TIFF* handle, const ImageHeader& header)
      : handle_(handle),
        header_(header),
        tiled_(TIFFIsTiled(handle)),
        width_(header.width),
        height_(std::min(header.rowsPerStrip, header.length)),
        rowBytes_(tiled_ ? TIFFTileRowSize(handle) : TIFFScanlineSize(handle)),
        bytes_(tiled_ ? TIFFTileSize(handle) : TIFFStripSize(handle)) {
    if (tiled_) {
      TIFFGetField(handle, TIFFTAG_TILEWIDTH, &width_);
      TIFFGetField(handle, TIFFTAG_TILELENGTH, &height_);
    }
  }

  // False also where colours are subsampled, and a row of the chunk is no row of pixels.
  bool CanFill(int64_t planeCount) const {
    const uint32_t bits = header_.bitsPerSample;
    if (tiled_ && (bits == 1 || (planeCount > 1 && header_.hasSeparatePlanes() && bits != 8)))
      return false;
    return planeCount <= header_.colorSamples() && width_ > 0 && height_ > 0 &&
           rowBytes_ >= BytesForBits(int64_t{width_} * header_.interleavedSamples() * bits) &&
           rowBytes_ <= std::ssize(bytes_) / height_;
  }

  // A damaged strip of interleaved samples ends the read, and a damaged tile of them the rest of its row of
  // tiles. The chunks of separate planes are read whatever became of the others.
  Status Fill(std::span<uint8_t* const> planes, const PlaneShape& shape) {
    const bool separate = header_.hasSeparatePlanes();
    bool complete = true;
    for (int64_t sample = 0; sample < Passes(std::ssize(planes)); ++sample) {
      for (int64_t y = 0; y < shape.height; y += height_) {
        for (int64_t x = 0; x < shape.width; x += width_) {
          if (Transfer(x, y, sample, planes, shape))
            continue;
          complete = false;
          if (separate)
            continue;
          if (!tiled_)
            return Status::StripReadFailed;
          break;
        }
      }
    }
    if (complete)
      return Status::Ok;
    return tiled_ ? Status::TileReadFailed : Status::StripReadFailed;
  }

 private:
  // Of separate planes, a colour read takes every colour band (of tiles, every sample) and drops those past
  // the third, so that damage to any of them shows. One band is read from the first plane alone.
  int64_t Passes(int64_t planeCount) const {
    if (!header_.hasSeparatePlanes())
      return 1;
    if (planeCount == 1)
      return 1;
    return tiled_ ? header_.samplesPerPixel : header_.colorSamples();
  }

  bool Transfer(int64_t x, int64_t y, int64_t sample, std::span<uint8_t* const> planes,
                const PlaneShape& shape) {
    const int64_t rows = std::min<int64_t>(height_, shape.height - y);
    const int64_t columns = std::min<int64_t>(width_, shape.width - x);
    // A tile is decoded whole, however little of it lies inside the image.
    const int64_t needed = tiled_ ? std::ssize(bytes_) : rows * rowBytes_;
    const uint32_t chunk =
        tiled_ ? TIFFComputeTile(handle_, x, y, 0, sample) : TIFFComputeStrip(handle_, y, sample);
    if (IsPlain(header_.compression) &&
        TIFFGetStrileByteCount(handle_, chunk) < static_cast<uint64_t>(needed))
      return false;
    const tmsize_t decoded = tiled_ ? TIFFReadTile(handle_, bytes_.data(), x, y, 0, sample)
                                    : TIFFReadEncodedStrip(handle_, chunk, bytes_.data(), needed);
    if (decoded < 0)  // a decoded chunk is as long as it was asked to be
      return false;
    for (int64_t row = 0; row < rows; ++row) {
      const int64_t target = (y + row) * shape.pitch + x * header_.bitsPerSample / 8;
      ForEachChannel(header_, sample, std::ssize(planes), [&](int64_t plane, Channel channel) {
        ExtractChannel(&bytes_[row * rowBytes_], channel, planes[plane] + target, columns);
      });
    }
    return true;
  }

  TIFF* handle_;
  const ImageHeader& header_;
  bool tiled_;
  uint32_t width_;
  uint32_t height_;
  int64_t rowBytes_;
  ByteTable bytes_;
};

// No row reaches into the next.
uint32_t ColumnsWithinPitch(const PlaneShape& shape, uint32_t bitsPerSample) {
  return std::clamp<int64_t>(shape.pitch * 8 / bitsPerSample, 0, shape.width);
}

}  // namespace

ReadStart QLibTiffHandler::ReadMonochrome(uint8_t* destination, const PlaneShape& shape) {
  if (!ok())
    return ReadStart::AlreadyFailed;
  ReadPlanes({&destination, 1}, shape);
  return ReadStart::Begun;
}

ReadStart QLibTiffHandler::ReadColor(const ColorPlanes& planes, const PlaneShape& shape) {
  if (!ok())
    return ReadStart::AlreadyFailed;
  ReadPlanes(planes, shape);
  return ReadStart::Begun;
}

ReadStart QLibTiffHandler::ReadRgbaImage(std::span<uint32_t> raster, uint32_t width, uint32_t height) {
  if (!ok())
    return ReadStart::AlreadyFailed;
  ReadRgba(raster, width, height);
  return ReadStart::Begun;
}

bool QLibTiffHandler::ReadPlanes(std::span<uint8_t* const> planes, PlaneShape shape) try {
  if (!CanTransfer() || !HasPlausibleSize())
    return Fail(Status::ReadFailed);
  ChunkReader reader(handle_, header_);
  if (!reader.CanFill(std::ssize(planes)))
    return Fail(Status::UnsupportedLayout);

  shape.width = std::min(ColumnsWithinPitch(shape, header_.bitsPerSample), header_.width);
  shape.height = std::min(shape.height, header_.length);
  if (const Status failure = reader.Fill(planes, shape); failure != Status::Ok)
    status_ = failure;
  return ok();
} catch (const std::bad_alloc&) {
  return Fail(Status::OutOfMemory);
}

bool QLibTiffHandler::ReadRgba(std::span<uint32_t> raster, uint32_t width, uint32_t height) try {
  if (!CanTransfer() || !HasPlausibleSize())
    return Fail(Status::ReadFailed);
  // libtiff fills width x height pixels, whatever the raster holds.
  if (width == 0 || raster.size() / width < height)
    return Fail(Status::SizeMismatch);

  // Unmapped, libtiff's RGBA reader takes a plain tile only into a buffer of exactly one tile, while the
  // buffer that it makes itself is rounded up to whole kilobytes. So it is lent one, and given its own back
  // before this one goes.
  ByteTable tile;
  if (TIFFIsTiled(handle_) && IsPlain(header_.compression)) {
    tile.resize(TIFFTileSize(handle_));
    TIFFReadBufferSetup(handle_, tile.data(), std::ssize(tile));
  }
  constexpr int kGoOnAfterErrors = 0;
  if (!TIFFReadRGBAImageOriented(handle_, width, height, raster.data(), ORIENTATION_TOPLEFT,
                                 kGoOnAfterErrors))
    Fail(Status::ReadFailed);
  if (!tile.empty())
    TIFFReadBufferSetup(handle_, nullptr, std::ssize(tile));
  return ok();
} catch (const std::bad_alloc&) {
  return Fail(Status::OutOfMemory);
}

bool QLibTiffHandler::WriteMonochrome(const uint8_t* source, DataKind kind, const PlaneShape& shape) {
  std::vector<const uint8_t*> planes;
  for (int64_t sample = 0; kind == DataKind::Bands && sample < header_.samplesPerPixel; ++sample)
    planes.push_back(source + sample * shape.height * shape.pitch);
  return WritePlanes(planes, shape);
}

bool QLibTiffHandler::WriteColor(const ConstColorPlanes& planes, const PlaneShape& shape) {
  return WritePlanes(planes, shape);
}

// WriteImageHeader made each row a strip.
bool QLibTiffHandler::WritePlanes(std::span<const uint8_t* const> planes, const PlaneShape& shape) try {
  if (!CanTransfer())
    return Fail(Status::WriteFailed);
  if (shape.width > header_.width || shape.height > header_.length)
    return Fail(Status::SizeMismatch);
  if (planes.size() > header_.samplesPerPixel)
    return Fail(Status::UnsupportedLayout);
  if (planes.empty())
    return true;

  const PixelLayout layout = ComputePixelLayout(header_);
  ByteTable strip(layout.rowBytes);
  const int64_t columns = ColumnsWithinPitch(shape, header_.bitsPerSample);
  for (int64_t sample = 0; sample < layout.planes; ++sample) {
    for (int64_t y = 0; y < shape.height; ++y) {
      std::ranges::fill(strip, 0);
      ForEachChannel(header_, sample, std::ssize(planes), [&](int64_t plane, Channel channel) {
        InsertChannel(planes[plane] + y * shape.pitch, channel, strip.data(), columns);
      });
      if (TIFFWriteEncodedStrip(handle_, sample * header_.length + y, strip.data(), std::ssize(strip)) < 0)
        return Fail(Status::StripWriteFailed);
    }
  }
  return ok();
} catch (const std::bad_alloc&) {
  return Fail(Status::OutOfMemory);
}

}  // namespace qvl::cal::imagefile
