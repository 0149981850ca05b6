#pragma once
// The thread "wexl-ui-input": takes terminal input from the client's queue and delivers it over
// its own connection, in order per session. A session whose daemon queue is full is parked: its
// later input waits behind the held request while other sessions go on, and it is given up
// after 2 s without progress. A session whose request left but got no answer in time is parked
// too, until that answer or the end of its connection comes: the request is never sent twice
// nor counted, and nothing later of the session overtakes it. Whatever is given up before it
// left is counted in the shared counter.
//
// The thread ends once its queue is closed and empty (the last copy of the client is gone) and
// is not joined: its owner waits for its end mark, after which it touches nothing but the mark.
// Until then it uses only what it owns: its queue, counter and connection.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "ui/app/daemon_endpoint.h"
#include "ui/app/input_queue.h"
#include "ui/app/thread_done.h"

namespace wexl::ui {

struct InputThreadLimits {
  size_t parked_requests = 4096;  // held back per session at most
  std::chrono::milliseconds first_backoff{5};
  std::chrono::milliseconds max_backoff{100};
  std::chrono::milliseconds give_up_after{2000};
  // Longest wait for a send or an answer before the input thread goes on with other work.
  std::chrono::milliseconds answer_timeout{5000};
};

// Runs the loop on the calling thread until the queue is closed and empty.
void run_input_loop(InputQueue& queue, DaemonEndpoint endpoint, std::atomic<uint64_t>& dropped,
                    const InputThreadLimits& limits = {});

// Starts the loop on a detached thread named "wexl-ui-input"; false when the thread could not
// start. `done` is marked when the loop ends.
bool start_input_thread(std::shared_ptr<InputQueue> queue, DaemonEndpoint endpoint,
                        std::shared_ptr<std::atomic<uint64_t>> dropped,
                        std::shared_ptr<ThreadDone> done);

}  // namespace wexl::ui
