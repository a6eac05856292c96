// The plasma: sine waves interfering in blocks of 4 x 4 pixels, drawn into a
// bitmap and copied to the screen each frame; the phases move by one a frame.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pc/cpu.h"

namespace scenes {

inline constexpr uint16_t PLASMA_WAVE_SIZE = 255;

// The two wave tables, stored as unsigned bytes and read as signed ones.
struct PlasmaWaves {
  std::array<uint8_t, PLASMA_WAVE_SIZE> sin_table;
  std::array<uint8_t, PLASMA_WAVE_SIZE> cos_table;
};

PlasmaWaves plasma_wave_tables();

// Colour of block row y (0..49), block column k (0..79) for the phases a, b.
uint8_t plasma_block_colour(const PlasmaWaves& waves, uint16_t a, uint16_t b, uint16_t y,
                            uint16_t k);

// One frame of 320 x 200 pixels, lines 320 bytes apart; with a CPU, each
// block row charges its cycles as it is drawn.
void plasma_draw_frame(const PlasmaWaves& waves, uint16_t a, uint16_t b,
                       std::span<uint8_t, 64000> pixels, pc::Cpu* cpu = nullptr);

uint16_t plasma_scene();

}  // namespace scenes
