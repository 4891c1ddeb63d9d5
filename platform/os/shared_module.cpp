/*
 * Loads a library with dlopen, first from the folder of the binary that contains this code and
 * then through the loader's search, and looks up its symbols. The handle's deleter closes the
 * library, so addresses and data obtained from a module must not be used once it is gone.
 */
#include "platform/os/shared_module.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <string>

#include "platform/os/text.h"

namespace qvl::os {
namespace {

std::filesystem::path FindOwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&FindOwnFolder), &info) == 0 || info.dli_fname == nullptr)
    return {};
  const std::filesystem::path file = info.dli_fname;
  std::error_code ignored;
  return file.has_parent_path() ? std::filesystem::absolute(file.parent_path(), ignored) : "";
}

// Resolved at load: the library may have been opened by a relative path, and the process may move on.
const std::filesystem::path ownFolder = FindOwnFolder();

void* Open(const std::filesystem::path& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

}  // namespace

SharedModule::SharedModule(std::u16string_view familyName) {
  // stem() drops a folder as well as the extension. Without a slash in the name, the second dlopen
  // searches the loader's path instead of opening a relative path.
  const std::string fileName = "lib" + std::filesystem::path(ToUtf8(familyName)).stem().string() + ".so";
  if (!ownFolder.empty())
    handle_.reset(Open(ownFolder / fileName));
  if (!handle_)
    handle_.reset(Open(fileName));
}

void* SharedModule::FindSymbol(const char* name) const {
  return handle_ ? dlsym(handle_.get(), name) : nullptr;
}

std::string_view SharedModule::FindOwnData(const char* name) const {
  const void* const address = FindSymbol(name);
  Dl_info info{};
  void* module = nullptr;
  void* owner = nullptr;
  void* symbol = nullptr;
  // dlsym also searches the libraries that the module depends on, so the link map that owns the
  // address must be the module's own. The symbol's table entry then supplies the size.
  if (address == nullptr || dlinfo(handle_.get(), RTLD_DI_LINKMAP, &module) != 0 ||
      dladdr1(address, &info, &owner, RTLD_DL_LINKMAP) == 0 || owner != module ||
      dladdr1(address, &info, &symbol, RTLD_DL_SYMENT) == 0 || symbol == nullptr)
    return {};
  return {static_cast<const char*>(address), static_cast<const ElfW(Sym)*>(symbol)->st_size};
}

void SharedModule::Unloader::operator()(void* handle) const { dlclose(handle); }

}  // namespace qvl::os
