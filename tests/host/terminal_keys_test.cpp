// The bytes a terminal sends for a key: program keys for the program, the
// player's keys for the player, other sequences skipped whole.
#include <gtest/gtest.h>

#include "host/terminal_keys.h"

namespace host {
namespace {

std::string names(const std::vector<TerminalKey>& keys) {
  std::string out;
  for (const TerminalKey& k : keys) {
    if (!out.empty()) out += ' ';
    if (const auto* key = std::get_if<pc::Key>(&k)) out += "key:" + std::to_string(key->word());
    else out += "player:" + std::to_string(int(std::get<PlayerKey>(k)));
  }
  return out;
}

std::string player(PlayerKey k) { return "player:" + std::to_string(int(k)); }
std::string key(pc::Key k) { return "key:" + std::to_string(k.word()); }

TEST(TerminalKeys, SequencesGiveTheirKeys) {
  const struct {
    std::string bytes;
    std::string keys;
  } cases[] = {
      {"\x1b[A\x1bOD", key(pc::keys::UP) + " " + key(pc::keys::LEFT)},
      {"\x1b[1;2D\x1b[1;2C", player(PlayerKey::SHIFT_LEFT) + " " + player(PlayerKey::SHIFT_RIGHT)},
      {"\x1b[5~\x1b[6~", player(PlayerKey::PAGE_UP) + " " + player(PlayerKey::PAGE_DOWN)},
      {"\x1b[H\x1b[1~\x1bOH",
       player(PlayerKey::HOME) + " " + player(PlayerKey::HOME) + " " + player(PlayerKey::HOME)},
      {"\x1bOP\x1b[11~\x1b[15~\x1b[24~", player(PlayerKey::F1) + " " + player(PlayerKey::F1) + " " +
                                             player(PlayerKey::F5) + " " + player(PlayerKey::F12)},
      {".[]\t\x7f", player(PlayerKey::PERIOD) + " " + player(PlayerKey::LEFT_BRACKET) + " " +
                        player(PlayerKey::RIGHT_BRACKET) + " " + player(PlayerKey::TAB) + " " +
                        player(PlayerKey::BACKSPACE)},
      // Keys of neither kind are skipped whole: no digit of F6 or of Ctrl+Up reaches the program.
      {"\x1b[17~a\x1b[1;5A ", key(pc::Key{0x1E, 0x61}) + " " + key(pc::keys::SPACE)},
      {"\x1b", key(pc::keys::ESC)},
      {"\x1b[", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(names(terminal_keys(c.bytes)), c.keys) << testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace host
