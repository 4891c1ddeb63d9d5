#pragma once

#include <filesystem>

// Where the registry keeps its files. QVL_REGISTRY_DIR moves all three folders. They need not exist, and a
// path is empty when the environment does not say where it is.
namespace qvl::os {

std::filesystem::path MachineRegistryFolder();
std::filesystem::path UserRegistryFolder();

// Emptied by the system when it restarts. Holds the volatile keys and the named mutexes.
std::filesystem::path RuntimeRegistryFolder();

}  // namespace qvl::os
