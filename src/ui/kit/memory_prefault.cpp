#include "ui/kit/memory_prefault.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace wexl::ui {

#ifdef __linux__
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; an older kernel refuses it and nothing changes
#endif

void prefault_for_writing(const void* data, std::size_t size) {
  if (data == nullptr || size == 0) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(data) + size;
  // Writing nothing: the kernel only fills in the page tables, as a write fault would.
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}
#else
void prefault_for_writing(const void*, std::size_t) {}
#endif

}  // namespace wexl::ui
