// The calls that an application repeats for every point and every frame stay off the heap.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <thread>

#include "reliability/production_line.h"

namespace {

constinit std::atomic<int64_t> allocations = 0;
constinit std::atomic<int64_t> threadRequests = 0;
constinit std::atomic<int64_t> threadsCreated = 0;
constinit std::atomic<int64_t> threadsBegun = 0;

using ThreadCreator = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

struct ThreadStart {
  void* (*start)(void*);
  void* argument;
};

// A thread's runtime may take memory as the thread begins, before its own code runs.
void* Begin(void* argument) {
  const ThreadStart start = *static_cast<ThreadStart*>(argument);
  delete static_cast<ThreadStart*>(argument);
  ++threadsBegun;
  return start.start(start.argument);
}

}  // namespace

// A sanitizer owns the allocator, and tells of its use. Otherwise the program stands in front of it.
// NOLINTBEGIN(bugprone-reserved-identifier, readability-identifier-naming)
extern "C" {
#ifdef QVL_SANITIZED
QVL_API void __sanitizer_malloc_hook(const volatile void*, size_t) { ++allocations; }
#else
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
QVL_API void* malloc(size_t size) noexcept { return ++allocations, __libc_malloc(size); }
QVL_API void* calloc(size_t count, size_t size) noexcept { return ++allocations, __libc_calloc(count, size); }
#endif

// The pool starts its threads when they are first wanted, and asks again for one that the system refused.
QVL_API int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                           void* argument) {
  // Found when first used, since a library's constructor may start a thread before this file's run.
  static const auto createThread = reinterpret_cast<ThreadCreator>(dlsym(RTLD_NEXT, "pthread_create"));
  ++threadRequests;
  auto* const begin = new ThreadStart{start, argument};
  const int result = createThread(thread, attributes, Begin, begin);
  if (result == 0)
    ++threadsCreated;
  else
    delete begin;
  return result;
}
}
// NOLINTEND(bugprone-reserved-identifier, readability-identifier-naming)

namespace qvl::test {
namespace {

template <class Body>
int64_t AllocationsOf(Body body) {
  const int64_t before = allocations;
  body();
  return allocations - before;
}

// Starting a thread takes memory once, and on a busy machine the thread may begin long after it was asked
// for; the machine may also refuse a thread and grant it a call later. A repetition that asks for no thread,
// once every thread has begun, must make no allocation.
template <class Body>
int64_t AllocationsOfRepetition(Body body) {
  constexpr int kAttempts = 1000;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    while (threadsBegun != threadsCreated)
      std::this_thread::yield();
    const int64_t requests = threadRequests;
    const int64_t count = AllocationsOf(body);
    if (threadRequests == requests)
      return count;
  }
  ADD_FAILURE() << "every repetition asked for a thread";
  return -1;
}

using Heap = BothRoadsTest;
QVL_TEST_ON_BOTH_ROADS(Heap);

TEST_P(Heap, IsNotUsedToConvertAPoint) {
  ASSERT_GT(AllocationsOf([] { NewContext(Q_DEFAULT); }), 0) << "the library's allocations are not seen";
  for (const int64_t mode : kAllModes) {
    const SceneContext context = CalibratedFromPoints(mode);
    const OwnedId image = NewImage();
    QcalAssociate(context, image, Q_DEFAULT);
    QcalRelativeOrigin(image, 5, 6, 0, 30, Q_DEFAULT);
    const auto convert = [&] {
      for (const QVL_ID id : {QVL_ID{context}, QVL_ID{image}}) {
        Vec2 point = ToWorld(id, {70, 50});
        QcalTransformCoordinate(id, Q_TO_PIXELS, point.x, -900, &point.x, &point.y);
      }
    };
    EXPECT_EQ(AllocationsOfRepetition(convert), 0) << "mode " << mode;
  }
}

// A uniform calibration has no maps to keep.
TEST_P(Heap, IsNotUsedToRepeatACorrection) {
  for (const int64_t mode : {Q_LINEAR_INTERPOLATION, Q_PLANAR_PERSPECTIVE, Q_PINHOLE_CAMERA, Q_3D_ROBOTICS}) {
    const SceneContext context = CalibratedFromPoints(mode);
    const OwnedId image = NewImage(160, 120), corrected = NewImage(640, 480);
    QcalAssociate(context, image, Q_DEFAULT);
    Correct(image, corrected);
    EXPECT_EQ(AllocationsOfRepetition([&] { Correct(image, corrected); }), 0) << "mode " << mode;
  }
}

}  // namespace
}  // namespace qvl::test
