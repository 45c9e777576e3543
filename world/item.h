// Named counters: the values the script's ITEM and IF commands read and
// write. Cleared only at game start, so they survive from level to level.
#pragma once
#include <cstdint>

constexpr int32_t ITEM_MAX_COUNTERS = 100;
constexpr int32_t ITEM_NAME_SIZE = 32;   // a name keeps 31 characters

struct ItemCounter {
  char    name[ITEM_NAME_SIZE];   // empty: free (counter 0 is the empty name)
  int32_t value;
};

extern ItemCounter ItemCounters[ITEM_MAX_COUNTERS];

void    ITEM_Reset();   // counters 1 to 99 free with value 0
// Sets the counter of that name (exact case; cut to 31 characters). A value
// of 0 frees a counter (never counter 0) and makes none for an unknown
// name; a new name takes the first free counter, or is logged "RAN OUT OF
// ITEMS" when none is left.
void    ITEM_Set(const char* name, int32_t value);
int32_t ITEM_Get(const char* name);                // 0 for an unknown name
void    ITEM_Add(const char* name, int32_t amount);
