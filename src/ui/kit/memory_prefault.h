#pragma once
// Memory the window is about to write all of (the backing image of a paint) can be made present
// in one call instead of one page fault per page as painting first touches it. Where a page fault
// is dear (a virtual machine that traps each fault to its hypervisor: ~12 µs a fault, against
// ~1 µs a page for the whole range at once) that is about half of what filling a fresh 4 MB image
// costs. The contents are left as they are.

#include <cstddef>

namespace wexl::ui {

// Makes the pages of [data, data + size) present and writable now. Best effort: where the
// platform cannot, or the range is not all mapped, the pages fault in as they are touched.
void prefault_for_writing(const void* data, std::size_t size);

}  // namespace wexl::ui
