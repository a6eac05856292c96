/*
 * Splits a block of terminal input into keys. terminal_keys cuts one sequence or byte at a time
 * off the front and hands it to csi_key, ss3_key or plain_key; what they do not know is consumed
 * but adds no key. Nothing is kept between calls, so the bytes of a sequence have to arrive in the
 * same call.
 */
#include "host/terminal_keys.h"

#include "host/key_names.h"

namespace host {

namespace {

constexpr char ESC = 0x1B;

// The key of a CSI sequence: its parameters and its final byte.
std::optional<TerminalKey> csi_key(std::string_view params, char final) {
  // The 2 is xterm's modifier for Shift. It counts for Left and Right alone; Up and Down with
  // parameters give no key.
  const bool shifted = params == "1;2";
  switch (final) {
    case 'A': return params.empty() ? std::optional<TerminalKey>(pc::keys::UP) : std::nullopt;
    case 'B': return params.empty() ? std::optional<TerminalKey>(pc::keys::DOWN) : std::nullopt;
    case 'C':
      if (params.empty()) return pc::keys::RIGHT;
      return shifted ? std::optional<TerminalKey>(PlayerKey::SHIFT_RIGHT) : std::nullopt;
    case 'D':
      if (params.empty()) return pc::keys::LEFT;
      return shifted ? std::optional<TerminalKey>(PlayerKey::SHIFT_LEFT) : std::nullopt;
    case 'H':
      return params.empty() || params == "1" ? std::optional<TerminalKey>(PlayerKey::HOME)
                                             : std::nullopt;
    case '~': break;
    default: return std::nullopt;
  }
  struct Numbered {
    std::string_view number;
    PlayerKey key;
  };
  // Home and F1 have several forms, as terminals differ: F1 is 11~ here and the letter P in
  // ss3_key.
  static constexpr Numbered TILDE_KEYS[] = {{"1", PlayerKey::HOME},    {"7", PlayerKey::HOME},
                                            {"5", PlayerKey::PAGE_UP}, {"6", PlayerKey::PAGE_DOWN},
                                            {"11", PlayerKey::F1},     {"15", PlayerKey::F5},
                                            {"24", PlayerKey::F12}};
  for (const Numbered& n : TILDE_KEYS)
    if (params == n.number) return n.key;
  return std::nullopt;
}

std::optional<TerminalKey> ss3_key(char final) {
  switch (final) {
    case 'A': return pc::keys::UP;
    case 'B': return pc::keys::DOWN;
    case 'C': return pc::keys::RIGHT;
    case 'D': return pc::keys::LEFT;
    case 'H': return PlayerKey::HOME;
    case 'P': return PlayerKey::F1;
    default: return std::nullopt;
  }
}

std::optional<TerminalKey> plain_key(char c) {
  switch (c) {
    // These come before key_for_char, so they are the player's keys whatever that lookup holds for
    // them.
    case '.': return PlayerKey::PERIOD;
    case '[': return PlayerKey::LEFT_BRACKET;
    case ']': return PlayerKey::RIGHT_BRACKET;
    case '\t': return PlayerKey::TAB;
    case 0x7F:
    case 0x08: return PlayerKey::BACKSPACE;
    default: break;
  }
  if (auto key = key_for_char(c)) return *key;
  return std::nullopt;
}

}  // namespace

std::vector<TerminalKey> terminal_keys(std::string_view in) {
  std::vector<TerminalKey> keys;
  while (!in.empty()) {
    std::optional<TerminalKey> key;
    // Without a third byte, ESC O falls through to plain_key and is read as Esc followed by the
    // letter.
    if (in[0] == ESC && in.size() >= 3 && in[1] == 'O') {
      key = ss3_key(in[2]);
      in.remove_prefix(3);
    } else if (in[0] == ESC && in.size() >= 2 && in[1] == '[') {
      // Parameters and intermediates up to the final byte (40h-7Eh).
      size_t end = 2;
      while (end < in.size() && (in[end] < 0x40 || in[end] > 0x7E)) ++end;
      // For ESC [ 1 ; 2 C, end is 5, so the parameters are "1;2" and the final byte is C.
      if (end < in.size()) key = csi_key(in.substr(2, end - 2), in[end]);
      // A sequence with no final byte runs to the end of the input; the minimum keeps the cut
      // within it.
      in.remove_prefix(std::min(end + 1, in.size()));
    } else {
      key = plain_key(in[0]);
      in.remove_prefix(1);
    }
    if (key) keys.push_back(*key);
  }
  return keys;
}

}  // namespace host
