// Frames for the terminal tests.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/frame.h"

namespace hosttest {

// An 80 x 25 text frame of blanks on black, "Hi" at the top left in light
// grey (DAC entry 7).
struct TextFrame {
  std::vector<uint16_t> cells = std::vector<uint16_t>(80 * 25, 0x0720);
  std::vector<uint16_t> colours = std::vector<uint16_t>(80 * 25, 0x0007);
  pc::Frame frame;
  TextFrame() {
    frame.mode = pc::VideoMode::TEXT_80X25;
    frame.width = 720;
    frame.height = 400;
    frame.palette[7] = {170, 170, 170};
    cells[0] = 0x0700 | 'H';
    cells[1] = 0x0700 | 'i';
    frame.cells = cells;
    frame.cell_colours = colours;
  }
};

}  // namespace hosttest
