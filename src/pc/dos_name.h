// A name in the form DOS compares names in: upper case, byte by byte.
#pragma once

#include <string>
#include <string_view>

namespace pc {

std::string dos_upper(std::string_view name);

}  // namespace pc
