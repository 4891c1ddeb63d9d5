#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "foundation/registry/registry_area.h"
#include "foundation/table.h"
#include "foundation/wide_string.h"
#include "platform/os/file_lock.h"
#include "platform/os/registry_store.h"

namespace qvl::cal {

enum class OpenMode { Existing, Create };

// One open key of the registry, for one thread at a time. Every failure is a false result, and so is every
// operation on a closed key. An output is left unchanged on failure.
class RegistryKey {
 public:
  RegistryKey();
  RegistryKey(std::u16string_view fullPath, OpenMode mode);

  // Values outside the current user's root are written only while this process-wide switch is on.
  static void AllowWritesEverywhere(bool allowed);
  static bool WritesAllowedEverywhere();

  // Makes the objects constructed afterwards use the areas' real-time base paths.
  static void SetRealTimeVariant(bool realTime);

  // A full path is a standard or symbolic root name, optionally followed by a backslash and a sub-path. A
  // failed open leaves the object closed.
  bool Open(std::u16string_view fullPath, OpenMode mode);
  bool OpenArea(RegistryArea area, std::u16string_view subPath, OpenMode mode);
  bool OpenLocalMachineRuntime(std::u16string_view subPath, OpenMode mode);
  bool OpenCurrentUserRuntime(std::u16string_view subPath, OpenMode mode);
  bool Close();
  bool IsOpen() const { return key_.has_value(); }

  // The store commits each change as it is made, so nothing is ever left to write.
  bool Flush() const { return IsOpen(); }

  // A leading backslash starts from the root, and a leading ".." from the parent. Failure closes the key.
  bool ChangeKey(std::u16string_view relativePath);

  CQVLString GetRootName() const;
  CQVLString GetPath() const;
  CQVLString GetFullPath() const;

  bool ValueExists(std::u16string_view name) const { return Query(name).has_value(); }
  bool SubKeyExists(std::u16string_view name) const { return OpenSubKey(name).IsOpen(); }
  int64_t GetSubKeyCount() const;
  int64_t GetValueCount() const;
  bool EnumerateSubKeys(CTable1D<CQVLString>& names) const;
  bool EnumerateValues(CTable1D<CQVLString>& names) const;

  // Closed when there is no such key. The name is taken literally, even "..".
  RegistryKey OpenSubKey(std::u16string_view name) const;

  // A signed output is sign-extended.
  template <std::integral Number>
  bool ReadDwordValue(std::u16string_view name, Number& number) const {
    using Stored = std::conditional_t<std::is_signed_v<Number>, int32_t, uint32_t>;
    const std::optional stored = Query(name).value_or(os::RegistryValue()).AsDword();
    if (stored)
      number = static_cast<Stored>(*stored);
    return stored.has_value();
  }

  template <std::integral Number>
  bool ReadQwordValue(std::u16string_view name, Number& number) const {
    static_assert(sizeof(Number) == sizeof(uint64_t));
    const std::optional stored = Query(name).value_or(os::RegistryValue()).AsQword();
    if (stored)
      number = static_cast<Number>(*stored);
    return stored.has_value();
  }

  // `size` receives the value's size even when the buffer is too small for it.
  bool ReadBinaryValue(std::u16string_view name, std::span<std::byte> buffer, size_t& size) const;

  // Nothing is expanded. A multi-string reads as "<first> <second>".
  bool ReadTextValue(std::u16string_view name, CQVLString& text) const;

  // Writes the low 32 bits.
  bool WriteDwordValue(std::u16string_view name, std::integral auto number) {
    return Write(name, os::RegistryValue::FromDword(static_cast<uint32_t>(number)));
  }
  bool WriteQwordValue(std::u16string_view name, std::integral auto number) {
    return Write(name, os::RegistryValue::FromQword(static_cast<uint64_t>(number)));
  }
  bool WriteStringValue(std::u16string_view name, std::u16string_view text);
  bool WriteExpandStringValue(std::u16string_view name, std::u16string_view text);
  bool WriteBinaryValue(std::u16string_view name, std::span<const std::byte> bytes);

  // None of these depends on the write switch, and the object stays on its key. Emptying and deleting are
  // recursive, and refuse a name that does not lead strictly downwards.
  bool CreateSubKey(std::u16string_view name);
  bool DeleteValue(std::u16string_view name);
  bool EmptySubKey(std::u16string_view name);
  bool DeleteSubKey(std::u16string_view name);

  // Leaves the object closed.
  bool ClearCurrentUserVolatile();

  // Expandable strings are copied as plain ones; multi-strings and unknown types are left out. A key whose
  // full path begins with `stopPrefix` is not copied, which lets a tree be copied into itself.
  bool CopyValuesTo(std::u16string_view destinationPath) const;
  bool CopyTreeTo(std::u16string_view destinationPath, std::u16string_view stopPrefix) const;

  // The mutex that the family's processes share for the volatile branch that the key lies in.
  bool LockVolatileArea();
  bool UnlockVolatileArea();

 private:
  bool OpenResolved(os::RegistryPath key, const VolatileResolution& resolution, std::u16string_view givenPath,
                    OpenMode mode);
  bool OpenCurrentPath(os::RegistryPath key, VolatileClass volatileClass, OpenMode mode);
  bool EnsureVolatileBranch(RegistryArea area, std::u16string_view givenPath, OpenMode mode);
  void RecordValueCreator(std::u16string_view name);

  std::optional<os::RegistryValue> Query(std::u16string_view name) const;
  bool MayWrite() const;
  bool Write(std::u16string_view name, const os::RegistryValue& value);

  bool realTimeVariant_;
  std::optional<os::RegistryPath> key_;
  VolatileClass volatileClass_ = VolatileClass::None;

  // A volatile branch that this object created, until the first value written has been noted in it.
  std::unique_ptr<RegistryKey> companion_;
  VolatileClass pendingCreatorClass_ = VolatileClass::None;

  std::shared_ptr<const os::FileLock> volatileMutex_;
};

}  // namespace qvl::cal
