#pragma once
// The newest output of one session, addressed by stream offsets: the ring keeps at most `limit`
// bytes and counts every byte ever appended, so a reader can tell how much it missed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace wexl {

// A copy of the newest bytes and the stream offset just past them.
struct OutputTail {
  std::vector<uint8_t> bytes;
  uint64_t end_offset = 0;
};

class OutputRing {
 public:
  static constexpr size_t kInitialCapacity = 64 * 1024;
  static constexpr size_t kDefaultLimit = 2 * 1024 * 1024;

  explicit OutputRing(size_t limit = kDefaultLimit, size_t initial_capacity = kInitialCapacity);

  // Appends one chunk, dropping the oldest bytes beyond `limit`; returns the new total.
  uint64_t append(std::span<const uint8_t> chunk);
  // The last min(max_bytes, size()) bytes, oldest first, and the total.
  OutputTail tail(uint64_t max_bytes) const;

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  size_t limit() const { return limit_; }
  // Bytes ever appended (saturating): the stream offset of the newest byte's end.
  uint64_t total() const { return total_; }

 private:
  void grow_to_fit(size_t needed);
  void push(std::span<const uint8_t> chunk);

  // Circular storage; grows by doubling up to `limit_`. Left uninitialised, so that a large
  // block's pages cost memory only once output has reached them.
  std::unique_ptr<uint8_t[]> buffer_;
  size_t capacity_;
  size_t head_ = 0;  // index of the oldest byte
  size_t size_ = 0;
  size_t limit_;
  uint64_t total_ = 0;
};

}  // namespace wexl
