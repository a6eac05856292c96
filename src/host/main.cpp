// kvdemo: plays the presentation on the emulated PC.
#include <cstdio>

int main() {
  std::puts("kvdemo: the emulated PC is being built; nothing to play yet.");
  return 0;
}
