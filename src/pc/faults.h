// Machine faults: what real hardware would crash or hang on (a pointer past
// the top of memory, a call to an address that holds no routine). The PC
// records each with a message and the operation ends cleanly; host memory is
// never touched outside the emulated array.
#pragma once

#include <string>
#include <vector>

namespace pc {

class Faults {
 public:
  void raise(std::string message);
  bool any() const { return !messages_.empty(); }
  const std::vector<std::string>& messages() const { return messages_; }
  void clear() { messages_.clear(); }

 private:
  std::vector<std::string> messages_;
};

}  // namespace pc
