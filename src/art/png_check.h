// What is wrong with a PNG file, said before it is decoded: a picture the
// decoder would refuse only as "out of memory", or one so large that decoding
// it would take gigabytes, is refused with the reason.
//
// The file's chunks are walked (lengths, CRCs, the header, a palette where
// one is needed, the end) and its image data inflated without being kept,
// so that damaged or short data is found at the cost of a read.
#pragma once

#include <filesystem>
#include <string>

namespace art {

// Pictures larger than this on either side are refused before decoding.
inline constexpr int PNG_MAX_SIDE = 8192;

// "" when the file is a PNG the decoder can take, else what is wrong with it
// ("no such file", "chunk IDAT has a bad CRC", "is 20000 x 20000 pixels; ...").
std::string png_problem(const std::filesystem::path& path);

}  // namespace art
