#pragma once

namespace qvl::core {

// The one instance of a piece of the core's state. It exists before any module's initialiser can ask for it,
// and is never destroyed, so that exit actions may still call the core.
template <class State>
State& ProcessWide() {
  static State* const state = new State;
  return *state;
}

}  // namespace qvl::core
