// The application's settings and hooks.
#pragma once

#include <qvl/qvl.h>

#include <cstdint>

namespace qvl::core {

constexpr double kLibraryVersion = 10.2;

QVL_API bool IsParameterCheckingEnabled();

// 0 means all cores.
QVL_API int64_t ThreadLimit();

// Whether the calling thread may spread work over the pool. Each thread has its own, enabled at first.
QVL_API bool IsMultiProcessingEnabled();
QVL_API void SetMultiProcessingEnabled(bool enabled);

enum class TiffReader { LibTiff, Family };

QVL_API TiffReader SelectedTiffReader();
QVL_API void SelectTiffReader(TiffReader reader);

// QvlShutdown runs each hook once, the latest first, and forgets it.
using ApplicationFreeHook = void (*)(void* data);
QVL_API void AddApplicationFreeHook(ApplicationFreeHook hook, void* data);
QVL_API void RemoveApplicationFreeHook(ApplicationFreeHook hook, void* data);

}  // namespace qvl::core
