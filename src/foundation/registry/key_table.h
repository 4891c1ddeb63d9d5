#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// Every setting that the family knows, whichever of its libraries reads it.
namespace qvl::cal {

// Sections that a configuration appends by name have the indices after these.
enum class ConfigSectionIndex : int32_t {
  DirectX,
  Debug,
  General,
  Display,
  Gpu,
  TransferHostHost,
  TransferHostVideo,
  TransferVideoHost,
  TransferVideoVideo,
  Ieee1394,
  TransferRemoteHostRemoteHost,
  GrabC,
  Linux,
  InteractiveUtility,
  DistributedQvl,
  MultiProcessing,
  Omnivane,
  Driver,
  QrvSightMonitor,
  AutoUpdate,
  QvlConfig,
  QvlDig,
  Reserved,
  DirectShow,
  QvlWeb,
};

constexpr size_t kKnownSectionCount = static_cast<size_t>(ConfigSectionIndex::QvlWeb) + 1;

constexpr bool IsValidSectionIndex(ConfigSectionIndex index) {
  return static_cast<uint32_t>(index) < kKnownSectionCount;
}

struct KnownKey {
  constexpr KnownKey(const char16_t* keyName, bool hasExtraFlag = false)
      : name(keyName), extraFlag(hasExtraFlag) {}

  const char16_t* name;
  bool extraFlag;
};

struct KnownSection {
  std::u16string_view name;
  std::span<const KnownKey> keys;
};

// By ConfigSectionIndex.
extern const std::array<KnownSection, kKnownSectionCount> kKeyTable;

}  // namespace qvl::cal
