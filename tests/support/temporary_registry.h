#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/temporary_directory.h"

namespace qvl::test {

// Sets an environment variable, or unsets it with null, while it lives.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// Gives this process, and those that it starts, an empty registry of their own.
class TemporaryRegistry {
 public:
  const std::filesystem::path& folder() const { return folder_.path(); }

  // The local machine's file, as a person would edit it.
  void WriteMachineFile(std::string_view text) const;
  std::string ReadMachineFile() const;

  // A file that holds these lines in the configuration's section "General".
  void WriteGeneralSettings(std::string_view lines) const;

 private:
  TemporaryDirectory folder_;
  ScopedVariable variable_{"QVL_REGISTRY_DIR", folder_.path().c_str()};
};

}  // namespace qvl::test
