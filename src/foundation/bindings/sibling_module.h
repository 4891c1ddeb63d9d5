// Other modules of the family may or may not be installed, so each is loaded by name on first use. A binding
// holds one loaded module and the addresses of its functions:
//
//   struct BlobBinding final : SiblingModuleBinding {
//     decltype(::QblobFree)* QblobFree = nullptr;
//     std::u16string_view ModuleName() const override { return u"qvlblob.dll"; }
//     void Bind() override { QVL_BIND(QblobFree); }
//   };
//   const BlobBinding* EnsureBlobBinding() { return processBinding<BlobBinding>.Ensure(); }
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "foundation/lazy_singleton.h"
#include "platform/os/shared_module.h"

namespace qvl::cal {

class SiblingModuleBinding {
 public:
  virtual ~SiblingModuleBinding() = default;

  virtual std::u16string_view ModuleName() const = 0;

  // All or nothing: a module that lacks a required function is unloaded again. Reports nothing.
  bool LoadSiblingModule();

  const os::SharedModule& module() const { return module_; }

 protected:
  // Resolves every function, with Require or Resolve.
  virtual void Bind() = 0;

  template <class Function>
  void Resolve(Function*& function, const char* name) {
    function = reinterpret_cast<Function*>(module_.FindSymbol(name));
  }

  template <class Function>
  void Require(Function*& function, const char* name) {
    Resolve(function, name);
    complete_ = complete_ && function != nullptr;
  }

 private:
  os::SharedModule module_;
  bool complete_ = false;
};

// Whether the module's product version is at least major.minor, as os::ModuleVersionAtLeast decides.
bool CheckSiblingModuleVersion(const SiblingModuleBinding& binding, int64_t major, int64_t minor);

// Within Bind: requires the function that has the name of the field.
#define QVL_BIND(field) Require(field, #field)

// Null when the module cannot be bound.
template <class Binding>
std::unique_ptr<Binding> CreateBinding() {
  auto binding = std::make_unique<Binding>();
  return binding->LoadSiblingModule() ? std::move(binding) : nullptr;
}

// The process's one binding of each module. A failure is not remembered: every use tries again.
template <class Binding>
constinit inline LazySingleton<Binding> processBinding{&CreateBinding<Binding>};

}  // namespace qvl::cal
