#include "daemon/sys/memory.h"

// Any C library header tells which library this is; without one, __GLIBC__ is not defined yet
// and both functions would compile to nothing.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Under the address sanitizer the C library's allocator is not the one in use: tuning or
// trimming it does nothing useful, and trimming an allocator that was never set up, from
// several session threads at once, can crash inside the C library while the process exits.
#if defined(__SANITIZE_ADDRESS__)
#define WEXL_GLIBC_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WEXL_GLIBC_ALLOCATOR 0
#endif
#endif
#if !defined(WEXL_GLIBC_ALLOCATOR) && defined(__GLIBC__)
#define WEXL_GLIBC_ALLOCATOR 1
#endif
#if !defined(WEXL_GLIBC_ALLOCATOR)
#define WEXL_GLIBC_ALLOCATOR 0
#endif

namespace wexl::platform {

void limit_allocator_retention() {
#if WEXL_GLIBC_ALLOCATOR
  // A fixed threshold also stops glibc from raising it after each large free, which would
  // move later rings and frames into pools that are never trimmed.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  mallopt(M_ARENA_MAX, 2);
#endif
}

void release_free_memory() {
#if WEXL_GLIBC_ALLOCATOR
  malloc_trim(0);
#endif
}

}  // namespace wexl::platform
