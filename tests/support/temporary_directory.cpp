/*
 * Makes a uniquely named folder under the system's temporary path and removes its whole tree on
 * destruction.
 */
#include "support/temporary_directory.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace qvl::test {

// mkdtemp replaces the six X characters inside the string itself, so `pattern` holds the real name
// only after the call.
TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = std::filesystem::temp_directory_path() / "qvl-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), pattern);
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  // With an error code remove_all reports failure instead of throwing, which in a destructor would
  // end the program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace qvl::test
