// Named counters: set, get and add with the rules for 0, the empty name,
// long names and a full table.
#include "world/item.h"

#include <gtest/gtest.h>

#include <string>

#include "support/world.h"

namespace {

class ItemTest : public worldtest::WorldTest {};

TEST_F(ItemTest, CountersFollowTheirRules) {
  struct Step {
    const char* op;   // s set, a add
    const char* name;
    int32_t value;
    int32_t get;      // ITEM_Get(name) afterwards
  };
  const Step steps[] = {
      {"s", "KEYS", 0, 0},      // 0 for an unknown name makes nothing
      {"a", "KEYS", 3, 3},
      {"a", "KEYS", 2, 5},
      {"s", "keys", 1, 1},      // names are exact
      {"a", "KEYS", -5, 0},     // down to 0: the counter is free again
      {"s", "", 7, 7},          // the empty name is counter 0
      {"s", "", 0, 0},
  };
  for (const Step& s : steps) {
    if (s.op[0] == 's') ITEM_Set(s.name, s.value);
    else ITEM_Add(s.name, s.value);
    EXPECT_EQ(ITEM_Get(s.name), s.get) << s.op << " " << s.name << " " << s.value;
  }
  EXPECT_EQ(ItemCounters[0].name[0], 0);
  EXPECT_EQ(ITEM_Get("KEYS"), 0);
  int used = 0;
  for (const ItemCounter& c : ItemCounters) used += c.name[0] != 0;
  EXPECT_EQ(used, 1);   // "keys" alone
  EXPECT_EQ(ITEM_Get(nullptr), 0);
}

TEST_F(ItemTest, ALongNameIsCutAndFoundByItsCutForm) {
  const std::string longName(40, 'L');
  ITEM_Set(longName.c_str(), 4);
  ITEM_Add(longName.c_str(), 1);
  EXPECT_EQ(ITEM_Get(longName.c_str()), 5);
  EXPECT_EQ(ITEM_Get(std::string(31, 'L').c_str()), 5);
  int used = 0;
  for (const ItemCounter& c : ItemCounters) used += c.name[0] != 0;
  EXPECT_EQ(used, 1);   // one counter, not one a call
}

TEST_F(ItemTest, TheHundredthNameRunsOutAndResetFreesAll) {
  for (int i = 1; i < ITEM_MAX_COUNTERS; i++) ITEM_Set(("C" + std::to_string(i)).c_str(), i);
  EXPECT_EQ(Log().find("RAN OUT OF ITEMS"), std::string::npos);
  ITEM_Set("ONEMORE", 1);
  EXPECT_NE(Log().find("RAN OUT OF ITEMS"), std::string::npos);
  EXPECT_EQ(ITEM_Get("ONEMORE"), 0);
  EXPECT_EQ(ITEM_Get("C99"), 99);
  ITEM_Set("", 12);
  ITEM_Reset();
  EXPECT_EQ(ITEM_Get("C1"), 0);
  EXPECT_EQ(ITEM_Get(""), 12);   // counter 0 is not the reset's
}

}  // namespace
