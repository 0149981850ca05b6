/*
 * A circular byte buffer that grows by doubling up to the limit. append bumps the saturating
 * total, drops the oldest bytes when over the limit, grows the buffer and then pushes. head_ marks
 * the oldest byte, and the copies split in two where the data wraps.
 */
#include "daemon/pty/output_ring.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace wexl {

OutputRing::OutputRing(size_t limit, size_t initial_capacity)
    : buffer_(new uint8_t[std::min(initial_capacity, limit)]),
      capacity_(std::min(initial_capacity, limit)),
      limit_(limit) {}

uint64_t OutputRing::append(std::span<const uint8_t> chunk) {
  const uint64_t n = chunk.size();
  // The addition saturates at the uint64 maximum instead of wrapping, so offsets never go
  // backwards.
  total_ = n > std::numeric_limits<uint64_t>::max() - total_ ? std::numeric_limits<uint64_t>::max()
                                                             : total_ + n;
  // A chunk of at least limit bytes replaces everything. Example: limit 100 and a 250-byte chunk
  // keep bytes 150 to 249, so size becomes 100.
  if (chunk.size() >= limit_) {
    head_ = 0;
    size_ = 0;
    grow_to_fit(limit_);
    push(chunk.last(limit_));
    return total_;
  }
  if (size_ + chunk.size() > limit_) {
    // Example: limit 100, size 90 and a 30-byte chunk drop 20 bytes, advancing head_ by 20 modulo
    // capacity.
    const size_t drop = size_ + chunk.size() - limit_;
    head_ = (head_ + drop) % capacity_;
    size_ -= drop;
  }
  grow_to_fit(size_ + chunk.size());
  push(chunk);
  return total_;
}

OutputTail OutputRing::tail(uint64_t max_bytes) const {
  const size_t count = static_cast<size_t>(std::min<uint64_t>(max_bytes, size_));
  OutputTail out;
  out.end_offset = total_;
  out.bytes.resize(count);
  if (count == 0) return out;
  // Example: capacity 8, head_ 6, size_ 5, count 3 gives start 0, so one copy of 3 bytes.
  const size_t start = (head_ + size_ - count) % capacity_;
  const size_t first = std::min(count, capacity_ - start);
  std::memcpy(out.bytes.data(), buffer_.get() + start, first);
  std::memcpy(out.bytes.data() + first, buffer_.get(), count - first);
  return out;
}

void OutputRing::grow_to_fit(size_t needed) {
  if (needed <= capacity_) return;
  size_t capacity = std::max<size_t>(capacity_, 1);
  while (capacity < needed) capacity *= 2;
  // Example: limit 100, capacity 64, needed 90: doubling gives 128, which is clamped to 100.
  capacity = std::min(capacity, std::max(limit_, needed));
  std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
  // The old contents are copied unwrapped to index 0, which is why head_ is reset.
  const size_t first = std::min(size_, capacity_ - head_);
  if (size_ > 0) {
    std::memcpy(grown.get(), buffer_.get() + head_, first);
    std::memcpy(grown.get() + first, buffer_.get(), size_ - first);
  }
  buffer_ = std::move(grown);
  capacity_ = capacity;
  head_ = 0;
}

void OutputRing::push(std::span<const uint8_t> chunk) {
  if (chunk.empty()) return;
  // The chunk goes just past the newest byte, and any part beyond the buffer's end wraps to index
  // 0.
  const size_t start = (head_ + size_) % capacity_;
  const size_t first = std::min(chunk.size(), capacity_ - start);
  std::memcpy(buffer_.get() + start, chunk.data(), first);
  std::memcpy(buffer_.get(), chunk.data() + first, chunk.size() - first);
  size_ += chunk.size();
}

}  // namespace wexl
