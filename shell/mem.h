// Tracked heap allocation (exhaustion is fatal, LOGMEM logs every call) and
// the per-frame bump allocator of 1024-byte pages, emptied every frame.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int MEM_F_PAGE_SIZE = 1024;

struct MEM_F_Buffer {
  uint8_t*      data;
  MEM_F_Buffer* next;
  int32_t       used;
};

extern uint8_t MEM_LogMem;   // LOGMEM switch of Config.txt

void* MEM_Alloc(size_t size, const char* caller);
void* MEM_Calloc(size_t size, const char* caller);
void  MEM_Free(void* block, const char* caller);
char16_t* MEM_StrDup(const char16_t* text);   // none for an empty text

void  MEM_F_Init();
void  MEM_F_Reset();
void* MEM_F_Alloc(int32_t n);                 // valid until the next MEM_F_Reset
MEM_F_Buffer* MEM_F_NewBuffer(MEM_F_Buffer* after);

// The frame allocator's chain (read-only for callers): first page and the page in use.
extern MEM_F_Buffer* MEM_F_FirstBuffer;
extern MEM_F_Buffer* MEM_F_CurrentBuffer;
