// Tracked heap allocation for every module and the per-frame page allocator
// that the render queues draw their vertex batches from.
#include "shell/mem.h"

#include <cstdlib>
#include <cstring>

#include "shell/err.h"
#include "shell/log.h"
#include "shell/utf.h"

uint8_t MEM_LogMem;

MEM_F_Buffer* MEM_F_FirstBuffer;
MEM_F_Buffer* MEM_F_CurrentBuffer;

// The page's area follows its header, started on a 16-byte boundary.
static constexpr size_t MEM_F_HEADER = (sizeof(MEM_F_Buffer) + 15) & ~(size_t)15;
// Results start on 8 bytes so typed records in them are properly aligned.
static constexpr int32_t MEM_F_ALIGN = 8;

/*---- tracked heap ----*/

static void* MEM_Take(size_t size, const char* caller, bool zero) {
  // A zero-byte request still gets a block, so that it is not taken for exhaustion.
  void* block = zero ? calloc(size ? size : 1, 1) : malloc(size ? size : 1);
  if (!block) {
    if (caller) ERR_Fatal("No Memory : ME1 : Size %zu : Caller \"%s\"", size, caller);
    else ERR_Fatal("No Memory : ME0 : Size %zu", size);
    return nullptr;
  }
  if (MEM_LogMem) {
    if (caller) LOG_Write("%s allocated %zu bytes at %p", caller, size, block);
    else LOG_Write("'Unknown' allocated %zu bytes at %p", size, block);
  }
  return block;
}

void* MEM_Alloc(size_t size, const char* caller) { return MEM_Take(size, caller, false); }
void* MEM_Calloc(size_t size, const char* caller) { return MEM_Take(size, caller, true); }

void MEM_Free(void* block, const char* caller) {
  if (!block) {
    if (MEM_LogMem) {
      if (caller) LOG_Fatal("%s : Cannot free NULL memory", caller);
      else LOG_Fatal("Cannot free NULL memory");
    }
    return;
  }
  if (MEM_LogMem) {
    if (caller) LOG_Write("%s freed %p", caller, block);
    else LOG_Write("'Unknown' freed at %p", block);
  }
  free(block);
}

char16_t* MEM_StrDup(const char16_t* text) {
  size_t length = UTF_Len(text);
  if (length == 0) return nullptr;
  char16_t* copy = (char16_t*)MEM_Calloc((length + 1) * sizeof(char16_t), nullptr);
  if (!copy) return nullptr;
  memcpy(copy, text, length * sizeof(char16_t));
  return copy;
}

/*---- frame allocator ----*/

MEM_F_Buffer* MEM_F_NewBuffer(MEM_F_Buffer* after) {
  uint8_t* block = (uint8_t*)MEM_Alloc(MEM_F_HEADER + MEM_F_PAGE_SIZE, "New MEM_F_Buffer");
  if (!block) return nullptr;
  MEM_F_Buffer* page = (MEM_F_Buffer*)block;
  page->data = block + MEM_F_HEADER;
  page->next = nullptr;
  page->used = 0;
  if (after) after->next = page;
  return page;
}

void MEM_F_Init() {
  if (MEM_F_FirstBuffer) return;   // pages live for the whole run
  MEM_F_FirstBuffer = MEM_F_CurrentBuffer = MEM_F_NewBuffer(nullptr);
}

void MEM_F_Reset() {
  for (MEM_F_Buffer* page = MEM_F_FirstBuffer; page; page = page->next) page->used = 0;
  MEM_F_CurrentBuffer = MEM_F_FirstBuffer;
}

void* MEM_F_Alloc(int32_t n) {
  if (n >= MEM_F_PAGE_SIZE) {
    LOG_Fatal("MEM_F_Alloc : Trying to allocate too much at once");
    return nullptr;
  }
  if (n < 0) return nullptr;
  if (!MEM_F_CurrentBuffer) MEM_F_Init();
  MEM_F_Buffer* page = MEM_F_CurrentBuffer;
  if (!page) return nullptr;
  int32_t start = (page->used + MEM_F_ALIGN - 1) & ~(MEM_F_ALIGN - 1);
  if (n >= MEM_F_PAGE_SIZE - start) {
    MEM_F_Buffer* next = page->next ? page->next : MEM_F_NewBuffer(page);
    if (!next) return nullptr;
    page = MEM_F_CurrentBuffer = next;
    start = 0;
  }
  page->used = start + n;
  return page->data + start;
}
