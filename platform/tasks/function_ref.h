#pragma once

#include <memory>
#include <type_traits>

namespace qvl::tasks {

// Refers to a callable that outlives it, without copying or allocating.
template <class... Arguments>
class FunctionRef {
 public:
  template <class Callable>
  requires std::is_invocable_v<const Callable&, Arguments...> FunctionRef(const Callable& callable)
      : callable_(std::addressof(callable)), call_([](const void* target, Arguments... arguments) {
          (*static_cast<const Callable*>(target))(arguments...);
        }) {}

  void operator()(Arguments... arguments) const { call_(callable_, arguments...); }

 private:
  const void* callable_;
  void (*call_)(const void*, Arguments...);
};

}  // namespace qvl::tasks
