/*
 * Turns a typed character or a key's written name into the scan code and ASCII value of that key.
 * key_by_name looks in its table first and leaves single letters and digits to key_for_char.
 * Letter and digit codes are worked out from the key's place in its row, and unknown input gives
 * an empty result.
 */
#include "host/key_names.h"

#include <array>
#include <cctype>
#include <string>

namespace host {

namespace {

// Scan codes of set 1, the codes the BIOS reports, by keyboard row.
constexpr std::string_view LETTER_ROWS[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr uint8_t LETTER_ROW_FIRST_SCAN[] = {0x10, 0x1E, 0x2C};
constexpr uint8_t DIGIT_ONE_SCAN = 0x02;  // '1'..'9' then '0' at 0Bh

// Expects lower case. 'd' is at index 2 of the second row, so its code is 0x1E + 2 = 0x20.
uint8_t letter_scan(char lower) {
  for (size_t row = 0; row < std::size(LETTER_ROWS); ++row) {
    const size_t at = LETTER_ROWS[row].find(lower);
    if (at != std::string_view::npos) return uint8_t(LETTER_ROW_FIRST_SCAN[row] + at);
  }
  return 0;
}

struct NamedKey {
  std::string_view name;
  pc::Key key;
};
constexpr NamedKey NAMED_KEYS[] = {
    {"esc", pc::keys::ESC},     {"space", pc::keys::SPACE}, {"enter", pc::keys::ENTER},
    {"up", pc::keys::UP},       {"down", pc::keys::DOWN},   {"left", pc::keys::LEFT},
    {"right", pc::keys::RIGHT},
};

}  // namespace

std::optional<pc::Key> key_for_char(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  // Case changes the ASCII value but not the scan code: 'a' gives 0x1E with 0x61, 'A' gives 0x1E
  // with 0x41.
  if (std::isalpha(u)) return pc::Key{letter_scan(char(std::tolower(u))), u};
  if (c >= '1' && c <= '9') return pc::Key{uint8_t(DIGIT_ONE_SCAN + (c - '1')), u};
  if (c == '0') return pc::Key{uint8_t(DIGIT_ONE_SCAN + 9), u};
  if (c == ' ') return pc::keys::SPACE;
  if (c == '\r' || c == '\n') return pc::keys::ENTER;
  if (c == 0x1B) return pc::keys::ESC;
  return std::nullopt;
}

std::optional<pc::Key> key_by_name(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const NamedKey& k : NAMED_KEYS)
    if (k.name == lower) return k.key;
  // Without the letter-or-digit test, a name of one space or line feed would pass as a key.
  if (lower.size() == 1 && std::isalnum(static_cast<unsigned char>(lower[0])))
    return key_for_char(lower[0]);
  return std::nullopt;
}

}  // namespace host
