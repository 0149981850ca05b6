#include "daemon/pty/output_ring.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace wexl {

OutputRing::OutputRing(size_t limit, size_t initial_capacity)
    : buffer_(std::min(initial_capacity, limit)), limit_(limit) {}

uint64_t OutputRing::append(std::span<const uint8_t> chunk) {
  const uint64_t n = chunk.size();
  total_ = n > std::numeric_limits<uint64_t>::max() - total_ ? std::numeric_limits<uint64_t>::max()
                                                             : total_ + n;
  if (chunk.size() >= limit_) {
    head_ = 0;
    size_ = 0;
    grow_to_fit(limit_);
    push(chunk.last(limit_));
    return total_;
  }
  if (size_ + chunk.size() > limit_) {
    const size_t drop = size_ + chunk.size() - limit_;
    head_ = (head_ + drop) % buffer_.size();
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
  const size_t start = (head_ + size_ - count) % buffer_.size();
  const size_t first = std::min(count, buffer_.size() - start);
  std::memcpy(out.bytes.data(), buffer_.data() + start, first);
  std::memcpy(out.bytes.data() + first, buffer_.data(), count - first);
  return out;
}

void OutputRing::grow_to_fit(size_t needed) {
  if (needed <= buffer_.size()) return;
  size_t capacity = std::max<size_t>(buffer_.size(), 1);
  while (capacity < needed) capacity *= 2;
  capacity = std::min(capacity, std::max(limit_, needed));
  std::vector<uint8_t> grown(capacity);
  const size_t first = std::min(size_, buffer_.size() - head_);
  if (size_ > 0) {
    std::memcpy(grown.data(), buffer_.data() + head_, first);
    std::memcpy(grown.data() + first, buffer_.data(), size_ - first);
  }
  buffer_ = std::move(grown);
  head_ = 0;
}

void OutputRing::push(std::span<const uint8_t> chunk) {
  if (chunk.empty()) return;
  const size_t start = (head_ + size_) % buffer_.size();
  const size_t first = std::min(chunk.size(), buffer_.size() - start);
  std::memcpy(buffer_.data() + start, chunk.data(), first);
  std::memcpy(buffer_.data(), chunk.data() + first, chunk.size() - first);
  size_ += chunk.size();
}

}  // namespace wexl
