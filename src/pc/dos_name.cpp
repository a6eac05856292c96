/*
 * Upper-cases a copy of a name; the unsigned cast keeps bytes from 80h up valid for toupper.
 */
#include "pc/dos_name.h"

#include <cctype>

namespace pc {

std::string dos_upper(std::string_view name) {
  std::string u(name);
  for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

}  // namespace pc
