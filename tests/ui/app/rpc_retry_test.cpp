// Which requests without a key may be sent again, and the shared pause sequence.

#include "ui/app/rpc_retry.h"

#include <gtest/gtest.h>

#include "support/test_ids.h"

namespace wexl::ui {
namespace {

using testing::sid;

TEST(RetryableWithoutKey, ReadsListingsAndProbesOnly) {
  // Each request paired with whether it may be resent when it carries no idempotency key.
  struct Case {
    Request request;
    bool retryable;
  };
  // Listings, shows, probes, attaches and snapshots are retryable. Writes, resizes, closes,
  // provisioning, new terminals and mail acks are not. The two SessionRead cases differ only in
  // their third field, and only the false form is retryable.
  const Case cases[] = {
      {request::Ping{}, true},
      {request::Snapshot{}, true},
      {request::HostList{}, true},
      {request::HostProbe{"devbox"}, true},
      {request::HostShow{"devbox"}, true},
      {request::FsList{"hst_local", "/"}, true},
      {request::AccountList{}, true},
      {request::EnvList{}, true},
      {request::FolderList{}, true},
      {request::SessionList{}, true},
      {request::SessionShow{sid("ses_01")}, true},
      {request::SessionAttach{sid("ses_01"), 80, 24}, true},
      {request::SessionRead{sid("ses_01"), 100, false}, true},
      {request::SessionRead{sid("ses_01"), 100, true}, false},
      {request::SessionWrite{sid("ses_01"), {'a'}}, false},
      {request::SessionResize{sid("ses_01"), 80, 24}, false},
      {request::SessionClose{sid("ses_01")}, false},
      {request::HostProvision{"devbox"}, false},
      {request::TermNew{"hst_local", "/"}, false},
      {request::MailAck{}, false},
  };
  for (const auto& c : cases) {
    // On failure, the variant index names which case broke.
    EXPECT_EQ(retryable_without_key(c.request), c.retryable) << c.request.index();
  }
}

TEST(RetryPause, DoublesFrom150MsUpTo2s) {
  // A single object keeps its state between next() calls.
  RetryPause pause;
  std::vector<int64_t> seen;
  // Each next() doubles the last pause: 150, 300, 600, 1200. The next double, 2400, is capped to
  // 2000, and every later call stays at 2000.
  for (int i = 0; i < 7; ++i) seen.push_back(pause.next().count());
  EXPECT_EQ(seen, (std::vector<int64_t>{150, 300, 600, 1200, 2000, 2000, 2000}));
}

}  // namespace
}  // namespace wexl::ui
