#include "cli/runner.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>

#include "cli/print.h"
#include "client/client.h"
#include "proto/text.h"

namespace wexl::cli {
namespace {

// An answer, and the messages it lists that the command acknowledges once it has printed them.
struct Whole {
  ResponseData data;
  std::vector<MessageId> to_ack;
};

// The answer to the plan's request. A listing of mail answers in pages, newest first, as much
// as fits in one reply: every page is asked for in turn and the answer is the one whole list,
// oldest first, as a single reply would have been. A listing that acknowledges asks the daemon
// to do so only when one page holds it all; otherwise every page is read without acknowledging
// and what was listed unread is acknowledged after printing, so that a daemon lost between
// pages leaves all of it unread.
std::expected<Whole, StructuredError> call_whole(DaemonClient& client, const RequestPlan& plan) {
  const auto* listing = std::get_if<request::MailList>(&plan.request);
  if (!listing) {
    auto answer = client.call(plan.request, plan.idempotency_key);
    if (!answer) return std::unexpected(std::move(answer.error()));
    return Whole{*std::move(answer), {}};
  }
  request::MailList first = *listing;
  first.ack_whole_only = listing->ack;
  auto answer = client.call(first);
  if (!answer) return std::unexpected(std::move(answer.error()));
  auto* page = std::get_if<response_data::Messages>(&*answer);
  if (!page || !page->beside.next_cursor) return Whole{*std::move(answer), {}};

  std::vector<std::vector<MailMessage>> pages;
  pages.push_back(std::move(page->value));
  request::MailList next = *listing;
  next.ack = false;
  std::optional<std::string> cursor = page->beside.next_cursor;
  while (cursor && cursor != next.cursor) {
    next.cursor = cursor;
    auto more = client.call(next);
    if (!more) return std::unexpected(std::move(more.error()));
    page = std::get_if<response_data::Messages>(&*more);
    if (!page) return Whole{*std::move(more), {}};
    pages.push_back(std::move(page->value));
    cursor = page->beside.next_cursor;
  }
  Whole whole{response_data::Messages{}, {}};
  auto& listed = std::get<response_data::Messages>(whole.data).value;
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
    std::move(it->begin(), it->end(), std::back_inserter(listed));
  }
  if (listing->ack) {
    for (const auto& message : listed) {
      if (!message.acked_at_ms) whole.to_ack.push_back(message.id);
    }
  }
  return whole;
}

// Acknowledges the printed messages one by one. A failure is told in one sentence; what was not
// acknowledged stays unread and is listed again next time.
bool ack_printed(DaemonClient& client, const std::vector<MessageId>& ids) {
  for (size_t i = 0; i < ids.size(); ++i) {
    auto acked = client.call(request::MailAck{ids[i], std::nullopt});
    if (!acked) {
      fmt::print(stderr,
                 "The messages were printed, but acknowledging them failed after {} of {}: {}; "
                 "the others stay unread.\n",
                 i, ids.size(), text::escape_for_line(error_text(acked.error())));
      return false;
    }
  }
  return true;
}

// Where an answer lists less than the request reached, one sentence says how much it left out.
void note_unlisted(const ResponseData& data, const Request& request) {
  std::optional<uint64_t> unlisted;
  if (const auto* listed = std::get_if<response_data::Messages>(&data)) {
    unlisted = listed->beside.unlisted;
  } else if (const auto* entries = std::get_if<response_data::DirEntries>(&data)) {
    unlisted = entries->unlisted;
  }
  if (!unlisted) return;
  if (std::holds_alternative<request::MailSend>(request)) {
    fmt::print(stderr,
               "{} more messages were sent than are listed: one reply holds only the first that "
               "fit in it.\n",
               *unlisted);
  } else if (std::holds_alternative<request::FsList>(request)) {
    fmt::print(stderr,
               "{} more entries of this directory are not listed: one reply holds only the first "
               "that fit in it.\n",
               *unlisted);
  } else {
    fmt::print(stderr,
               "{} more messages were acknowledged than are listed: one reply holds only the "
               "newest that fit in it.\n",
               *unlisted);
  }
}

}  // namespace

std::expected<int, StructuredError> run_request(const WexlPaths& paths, const RequestPlan& plan,
                                                bool json) {
  auto client = DaemonClient::connect_or_start(paths);
  if (!client) {
    return std::unexpected(
        make_error(ErrorCode::disconnected, client.error().message, true, std::nullopt));
  }
  if (auto timeout = client->set_rpc_timeout(std::chrono::seconds(kRpcTimeoutSeconds)); !timeout) {
    return std::unexpected(make_error(ErrorCode::io, timeout.error().message, true));
  }
  auto answer = call_whole(*client, plan);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (auto printed = print_response(answer->data, json, plan.tree); !printed) {
    return std::unexpected(printed.error());
  }
  if (!json) note_unlisted(answer->data, plan.request);
  if (!ack_printed(*client, answer->to_ack)) return 1;
  return 0;
}

}  // namespace wexl::cli
