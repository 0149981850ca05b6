#pragma once
// When a window request may be sent again after its connection failed, and the pauses between
// attempts.

#include <chrono>

#include "proto/rpc_request.h"

namespace wexl::ui {

// A request is tried at most this often when its transport keeps failing.
inline constexpr int kMaxTransportAttempts = 4;
// How long `in_progress` answers are waited out, counted from the first one.
inline constexpr std::chrono::seconds kInProgressLimit{150};
// Send and receive limit of each pooled request connection.
inline constexpr std::chrono::seconds kRequestTimeout{150};

// Whether a request without an idempotency key may be sent again after a transport failure:
// reads, listings and probes, whose repetition changes nothing. A keyed request is always
// retryable, since the daemon answers a repeated key with the stored answer.
bool retryable_without_key(const Request& request);

// The pauses of one call: 150 ms, doubling up to 2 s; shared by transport retries and the
// waiting out of `in_progress`.
class RetryPause {
 public:
  std::chrono::milliseconds next();

 private:
  std::chrono::milliseconds pause_{150};
};

}  // namespace wexl::ui
