#pragma once

#include <cstddef>
#include <memory>

namespace qvl::os {

inline constexpr size_t kBlockAlignment = 64;  // a cache line, and the widest vector

// Aligned, zeroed memory, or null when there is not enough. A large block asks for huge pages: the page
// faults of its first use would otherwise take longer than most image operations.
std::shared_ptr<std::byte> AllocateZeroedBlock(size_t size);

}  // namespace qvl::os
