#pragma once

#include <cstdint>
#include <filesystem>

namespace qvl::os {

bool DirectoryExists(const std::filesystem::path& path);

// Anything that exists and is not a directory.
bool FileExists(const std::filesystem::path& path);

// Whether the name, which may be null, starts with the lower-case scheme of FTP or HTTP, plain or secure.
bool IsUrlName(const char16_t* name);

// A file time counts units of 100 ns since 1601.
constexpr int64_t FileTimeToUnixSeconds(int64_t fileTime) {
  constexpr int64_t kUnitsPerSecond = 10'000'000;
  constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;
  return fileTime / kUnitsPerSecond - kSecondsFrom1601To1970;
}

// The root directory becomes the empty path.
std::filesystem::path WithoutTrailingSeparators(const std::filesystem::path& path);

// Removes a directory with all that it holds, and stops at the first failure. Links are removed, never
// followed. A read-only file is a failure unless `force` is set. The empty path and the root are refused.
bool RemoveDirectoryTree(const std::filesystem::path& path, bool force);

}  // namespace qvl::os
