// The LZW coder's state, carried by every stream.
#pragma once

namespace storage {

struct LzwState {};

}  // namespace storage
