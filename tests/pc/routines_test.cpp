#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pc/routines.h"

namespace {

using pc::NativeRoutine;
using pc::Regs;
using pc::Routines;

// A routine that answers its mark in AX.
NativeRoutine answering(uint16_t mark) {
  return [mark](Regs& r, std::span<const uint16_t>) { r.ax = mark; };
}

// The mark of the routine under id, 0 when none is.
uint16_t mark_of(const Routines& routines, uint16_t id) {
  const NativeRoutine* routine = routines.find(id);
  if (!routine) return 0;
  Regs r;
  (*routine)(r, {});
  return r.ax;
}

// Fixed ids set in these orders: the table grows above and below the first
// one set, and ids between, below and above those set hold nothing.
TEST(Routines, FixedIdsAreFoundInAnyOrderTheyAreSet) {
  const std::vector<std::vector<uint16_t>> orders = {
      {0x3D00, 0x3D01, 0x3D24},
      {0x3D24, 0x3D00, 0x3D10},
      {0x0000, 0x3FFF},
      {0x3FFF, 0x0000, 0x2000},
  };
  for (const auto& ids : orders) {
    Routines routines;
    for (uint16_t id : ids) routines.set(id, answering(uint16_t(id + 1)));
    for (uint16_t id : ids) EXPECT_EQ(mark_of(routines, id), id + 1) << std::hex << id;
    for (uint16_t id : {0x0001, 0x3CFF, 0x3D02, 0x3D25, 0x3FFE}) {
      if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
      EXPECT_EQ(routines.find(id), nullptr) << std::hex << id;
    }
    EXPECT_EQ(routines.find(pc::FIRST_DYNAMIC_ROUTINE), nullptr);
  }
}

TEST(Routines, RemovedAndReplacedIdsOfBothKinds) {
  Routines routines;
  const uint16_t dynamic = routines.add(answering(7));
  routines.set(0x3D05, answering(5));
  routines.set(0x3D05, answering(6));
  EXPECT_EQ(mark_of(routines, 0x3D05), 6) << "a fixed id set again is replaced";
  routines.remove(0x3D05);
  routines.remove(0x3D06);  // never set: nothing happens
  routines.remove(0x0100);  // below the table
  EXPECT_EQ(routines.find(0x3D05), nullptr);
  EXPECT_EQ(mark_of(routines, dynamic), 7);
  routines.remove(dynamic);
  EXPECT_EQ(routines.find(dynamic), nullptr);
}

// A copy from another machine's routines keeps this one's own fixed
// routines, takes those it lacks, and drops those the other has not.
TEST(Routines, ACopyKeepsItsOwnAndTakesWhatItLacks) {
  Routines mine, other;
  mine.set(0x3D00, answering(1));   // both have it: mine stays
  other.set(0x3D00, answering(2));
  mine.set(0x3D01, answering(3));   // only mine: dropped
  other.set(0x3C00, answering(4));  // only the other's, below my table: taken
  other.set(0x3D30, answering(5));  // only the other's, above it: taken
  mine.add(answering(6));
  other.add(answering(8));
  other.add(answering(9));
  mine = other;
  EXPECT_EQ(mark_of(mine, 0x3D00), 1);
  EXPECT_EQ(mine.find(0x3D01), nullptr);
  EXPECT_EQ(mark_of(mine, 0x3C00), 4);
  EXPECT_EQ(mark_of(mine, 0x3D30), 5);
  EXPECT_EQ(mark_of(mine, pc::FIRST_DYNAMIC_ROUTINE), 6);
  EXPECT_EQ(mark_of(mine, pc::FIRST_DYNAMIC_ROUTINE + 1), 9);
}

}  // namespace
