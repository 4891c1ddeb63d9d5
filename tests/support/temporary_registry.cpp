#include "support/temporary_registry.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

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
  if (const char* const current = std::getenv(name))
    saved_ = current;
  SetVariable(name, value);
}

ScopedVariable::~ScopedVariable() { SetVariable(name_, saved_ ? saved_->c_str() : nullptr); }

void TemporaryRegistry::WriteMachineFile(std::string_view text) const {
  std::ofstream(folder_ / kMachineFile) << text;
}

std::string TemporaryRegistry::ReadMachineFile() const {
  std::ostringstream text;
  text << std::ifstream(folder_ / kMachineFile).rdbuf();
  return text.str();
}

void TemporaryRegistry::WriteGeneralSettings(std::string_view lines) const {
  std::ofstream(folder_ / kMachineFile)
      << R"([Software\Quorvel\Quorvel Vision Library\Runtime\Controls\General])" << '\n'
      << lines << '\n';
}

}  // namespace qvl::test
