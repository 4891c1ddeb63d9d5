/*
 * Points an environment variable at a private folder and writes or reads the machine file there.
 * Both writers replace the whole file, so the last call wins.
 */
#include "support/temporary_registry.h"

#include <cstdlib>
#include <fstream>

#include "support/file_contents.h"

namespace qvl::test {
namespace {

constexpr char kMachineFile[] = "machine.conf";

void SetVariable(const char* name, const char* value) {
  if (value != nullptr)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

}  // namespace

ScopedVariable::ScopedVariable(const char* name, const char* value) : name_(name) {
  // Copied before the change, since setenv may invalidate getenv's pointer. A variable that was
  // unset leaves `saved_` empty, and the destructor then unsets it again rather than leaving an
  // empty string.
  if (const char* const current = std::getenv(name))
    saved_ = current;
  SetVariable(name, value);
}

ScopedVariable::~ScopedVariable() { SetVariable(name_, saved_ ? saved_->c_str() : nullptr); }

void TemporaryRegistry::WriteMachineFile(std::string_view text) const {
  std::ofstream(folder_ / kMachineFile) << text;
}

std::string TemporaryRegistry::ReadMachineFile() const {
  const Bytes bytes = ReadFile(folder_ / kMachineFile);
  return {bytes.begin(), bytes.end()};
}

void TemporaryRegistry::WriteGeneralSettings(std::string_view lines) const {
  std::ofstream(folder_ / kMachineFile)
      << R"([Software\Quorvel\Quorvel Vision Library\Runtime\Controls\General])" << '\n'
      << lines << '\n';
}

}  // namespace qvl::test
