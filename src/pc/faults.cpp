#include "pc/faults.h"

namespace pc {

void Faults::raise(std::string message) {
  // A runaway program can fault in a loop: keep the first ones, which say why.
  constexpr size_t MAX_KEPT = 64;
  if (messages_.size() < MAX_KEPT) messages_.push_back(std::move(message));
}

}  // namespace pc
