// Walking a mounted volume the way kvvol's ls and check see it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace tools {

struct ChainSummary {
  uint64_t size = 0;  // the sum of the chunk lengths
  uint32_t chunks = 0;
  std::string problem;  // empty when the chain is sound
};

// The chain that starts at `first` in the current volume, walked once.
ChainSummary chain_summary(uint32_t first);

// Walks every directory and chain of the current volume: one text per problem.
std::vector<std::string> volume_problems();

// The same as one line per problem, each prefixed by `label`. Returns the
// number of problems.
int check_current_volume(const std::string& label, std::ostream& out);

}  // namespace tools
