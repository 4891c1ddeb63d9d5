#pragma once

#include <memory>
#include <string_view>

namespace qvl::os {

// A shared library of the family, loaded for as long as this object holds it.
class SharedModule {
 public:
  SharedModule() = default;

  // Takes the family's name of a module: "qvlblob.dll" means libqvlblob.so, beside the library that asks or
  // on the loader's path, and never in the working directory. Empty when it cannot be loaded.
  explicit SharedModule(std::u16string_view familyName);

  explicit operator bool() const { return handle_ != nullptr; }

  // Null when the module does not export the name.
  void* FindSymbol(const char* name) const;

  // The bytes of a variable that the module itself exports, rather than a library that it needs; or none.
  std::string_view FindOwnData(const char* name) const;

 private:
  struct Unloader {
    void operator()(void* handle) const;
  };
  std::unique_ptr<void, Unloader> handle_;
};

}  // namespace qvl::os
