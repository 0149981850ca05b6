// The daemon's allocator settings take effect: after `limit_allocator_retention`, sixteen
// threads that allocate at once share at most two pools, and a block of 128 KiB is mapped on
// its own. Built without sanitizers (their allocator replaces the one being checked), so this
// is a plain program: status 0 when both hold, 1 with the reason otherwise.

#include <malloc.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "daemon/sys/memory.h"

namespace {

int heap_count() {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = ::open_memstream(&text, &size);
  if (!out) return -1;
  ::malloc_info(0, out);
  std::fclose(out);
  std::string xml(text, size);
  std::free(text);
  int count = 0;
  for (size_t at = xml.find("<heap nr="); at != std::string::npos;
       at = xml.find("<heap nr=", at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

int main() {
  wexl::platform::limit_allocator_retention();

  constexpr int kThreads = 16;
  std::barrier all_allocated(kThreads + 1);
  std::barrier counted(kThreads + 1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      void* volatile block = std::malloc(1000);
      all_allocated.arrive_and_wait();
      counted.arrive_and_wait();
      std::free(block);
    });
  }
  all_allocated.arrive_and_wait();
  int heaps = heap_count();
  counted.arrive_and_wait();
  for (auto& t : threads) t.join();

  int before = ::mallinfo2().hblks;
  void* volatile large = std::malloc(128 * 1024);
  int mapped = ::mallinfo2().hblks - before;
  std::free(large);

  int status = 0;
  if (heaps < 1 || heaps > 2) {
    std::printf("%d allocator pools for %d threads, expected at most 2\n", heaps, kThreads);
    status = 1;
  }
  if (mapped != 1) {
    std::printf("a block of 128 KiB was not mapped on its own\n");
    status = 1;
  }
  return status;
}
