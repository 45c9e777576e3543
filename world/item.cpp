// Named counters: a table of 100 name and value pairs searched in order.
#include "world/item.h"

#include <cstring>

#include "shell/log.h"

ItemCounter ItemCounters[ITEM_MAX_COUNTERS];

void ITEM_Reset() {
  for (int32_t i = 1; i < ITEM_MAX_COUNTERS; i++) {
    ItemCounters[i].name[0] = 0;
    ItemCounters[i].value = 0;
  }
}

// The name as it is stored: a longer name is cut, and found by its cut form.
static void ITEM_Key(const char* name, char* key) {
  std::strncpy(key, name ? name : "", ITEM_NAME_SIZE - 1);
  key[ITEM_NAME_SIZE - 1] = 0;
}

static int32_t ITEM_Find(const char* key) {
  for (int32_t i = 0; i < ITEM_MAX_COUNTERS; i++)
    if (std::strcmp(ItemCounters[i].name, key) == 0) return i;
  return -1;
}

void ITEM_Set(const char* name, int32_t value) {
  char key[ITEM_NAME_SIZE];
  ITEM_Key(name, key);
  const int32_t found = ITEM_Find(key);
  if (found >= 0) {
    ItemCounters[found].value = value;
    if (found != 0 && value == 0) ItemCounters[found].name[0] = 0;
    return;
  }
  if (value == 0) return;
  for (int32_t i = 1; i < ITEM_MAX_COUNTERS; i++) {
    if (ItemCounters[i].name[0]) continue;
    std::memcpy(ItemCounters[i].name, key, ITEM_NAME_SIZE);
    ItemCounters[i].value = value;
    return;
  }
  LOG_Fatal("RAN OUT OF ITEMS");
}

int32_t ITEM_Get(const char* name) {
  char key[ITEM_NAME_SIZE];
  ITEM_Key(name, key);
  const int32_t found = ITEM_Find(key);
  return found >= 0 ? ItemCounters[found].value : 0;
}

void ITEM_Add(const char* name, int32_t amount) {
  ITEM_Set(name, (int32_t)((uint32_t)ITEM_Get(name) + (uint32_t)amount));
}
