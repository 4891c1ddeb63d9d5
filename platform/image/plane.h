// Typed access to one band of an image, for the pixel operations' own use.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "platform/core/buffer.h"

namespace qvl::image {

template <typename T>
struct Plane {
  T* samples = nullptr;
  int64_t pitch = 0;
  int64_t width = 0;
  int64_t height = 0;

  T* operator[](int64_t y) const { return samples + y * pitch; }
  std::span<T> Row(int64_t y) const { return {(*this)[y], static_cast<size_t>(width)}; }
  T* NearestRow(int64_t y) const { return (*this)[std::clamp<int64_t>(y, 0, height - 1)]; }
};

template <typename T = uint8_t>
Plane<const T> Reading(const core::ImageBufferInfo& image, int64_t band = 0) {
  return {image.Row<const T>(0, band), image.pitch, image.width, image.height};
}

template <typename T = uint8_t>
Plane<T> Writing(const core::ImageBufferInfo& image) {
  core::MarkWritten(image);
  return {image.Row<T>(0), image.pitch, image.width, image.height};
}

// What a set pixel holds in a mask of this type.
inline uint8_t SetValue(const core::ImageBufferInfo& mask) {
  return mask.type == core::SampleType::Binary ? 1 : UINT8_MAX;
}

// out = operation(in...) for every pixel of `out`, in a loop that the compiler vectorises.
template <typename Operation, typename Out, typename... In>
void MapPixels(Operation operation, Plane<Out> out, Plane<In>... in) {
  const auto mapRow = [operation, width = out.width](Out* result, In*... operands) {
    for (int64_t x = 0; x < width; ++x)
      result[x] = static_cast<Out>(operation(operands[x]...));
  };
  for (int64_t y = 0; y < out.height; ++y)
    mapRow(out[y], in[y]...);
}

}  // namespace qvl::image
