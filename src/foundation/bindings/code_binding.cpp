/*
 * Resolves the code reader's functions and keeps one shared binding for them.
 */
#include "foundation/bindings/code_binding.h"

namespace qvl::cal {

// A single missing export leaves the code reader unbound.
void CodeReaderBinding::Bind() {
  QVL_BIND(QcodeAlloc);
  QVL_BIND(QcodeAllocResult);
  QVL_BIND(QcodeModel);
  QVL_BIND(QcodeFree);
  QVL_BIND(QcodeControlDouble);
  QVL_BIND(QcodeGetResult);
  QVL_BIND(QcodeRead);
}

const CodeReaderBinding* EnsureCodeReaderBinding() { return processBinding<CodeReaderBinding>.Ensure(); }

}  // namespace qvl::cal
