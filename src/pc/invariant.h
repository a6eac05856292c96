// Programming errors stop where they are found, in every build:
//
//   KV_VERIFY(current != nullptr, "a machine is current");
//
// names the rule that did not hold and its place on standard error and
// aborts. Bad data is no programming error: it gets the program's result
// codes or a machine fault (faults.h), never this.
#pragma once

namespace pc {

[[noreturn]] void invariant_failed(const char* rule, const char* file, int line);

}  // namespace pc

#define KV_VERIFY(condition, rule) \
  ((condition) ? void(0) : ::pc::invariant_failed(rule, __FILE__, __LINE__))
