#include "ui/kit/memory_prefault.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>

namespace wexl::ui {
namespace {

long minor_faults_of_this_thread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// A mapping owned by the test, shared (as a backing image shared with the display server is) or
// private.
struct Mapping {
  explicit Mapping(std::size_t size, bool shared) : size(size) {
    int fd = shared ? memfd_create("prefault-test", 0) : -1;
    if (shared) {
      EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    }
    data = static_cast<unsigned char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                            shared ? MAP_SHARED : (MAP_PRIVATE | MAP_ANONYMOUS), fd,
                                            0));
    if (fd >= 0) close(fd);
  }
  ~Mapping() { munmap(data, size); }
  std::size_t size;
  unsigned char* data;
};

// Painting a prefaulted image takes no page fault per page, whatever the mapping and however the
// image sits in it, and the image's contents stay as they were.
TEST(MemoryPrefault, WritingAPrefaultedRangeTakesNoFaultsAndKeepsItsContents) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared" : "private");
    const std::size_t pages = 256;
    Mapping map(pages * page, shared);
    ASSERT_NE(map.data, MAP_FAILED);
    // Something written first, so the call must keep contents, not just make zero pages.
    map.data[0] = 0x5a;
    // The image starts inside its first page, as an image behind a header would.
    unsigned char* image = map.data + 100;
    const std::size_t size = pages * page - 100;

    prefault_for_writing(image, size);

    EXPECT_EQ(map.data[0], 0x5a);
    long before = minor_faults_of_this_thread();
    for (std::size_t i = 0; i < size; i += page) image[i] = 1;
    long faults = minor_faults_of_this_thread() - before;
    EXPECT_LT(faults, static_cast<long>(pages / 8)) << "without it every page faults";
  }
}

TEST(MemoryPrefault, NothingToMakePresentIsHarmless) {
  prefault_for_writing(nullptr, 4096);
  unsigned char byte = 7;
  prefault_for_writing(&byte, 0);
  EXPECT_EQ(byte, 7);
  // A range that is not mapped (a page given back) is left alone.
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  Mapping map(2 * page, false);
  ASSERT_EQ(munmap(map.data + page, page), 0);
  prefault_for_writing(map.data, 2 * page);
  map.data[0] = 1;
  EXPECT_EQ(map.data[0], 1);
}

}  // namespace
}  // namespace wexl::ui
