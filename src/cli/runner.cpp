#include "cli/runner.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "cli/print.h"
#include "client/client.h"
#include "proto/text.h"

namespace wexl::cli {
namespace {

// An answer, and the messages it lists unread that the command acknowledges once it has
// printed them.
struct Whole {
  ResponseData data;
  std::vector<MessageId> to_ack;
};

// Whether a listing names an inbox: a blank selector names none.
bool names_inbox(const request::MailList& listing) {
  return listing.session && !text::trim(*listing.session).empty();
}

// The answer to the plan's request. A listing of mail answers in pages, newest first, as much
// as fits in one reply: every page is asked for in turn and the answer is the one whole list,
// oldest first, as a single reply would have been. No page acknowledges anything, whether one
// holds it all or many are needed: what is listed unread is acknowledged once it is printed.
std::expected<Whole, StructuredError> call_whole(DaemonClient& client, const RequestPlan& plan) {
  const auto* listing = std::get_if<request::MailList>(&plan.request);
  if (!listing) {
    auto answer = client.call(plan.request, plan.idempotency_key);
    if (!answer) return std::unexpected(std::move(answer.error()));
    return Whole{*std::move(answer), {}};
  }
  request::MailList next = *listing;
  next.ack = false;
  std::vector<std::vector<MailMessage>> pages;
  while (true) {
    auto answer = client.call(next);
    if (!answer) return std::unexpected(std::move(answer.error()));
    auto* page = std::get_if<response_data::Messages>(&*answer);
    if (!page) return Whole{*std::move(answer), {}};
    pages.push_back(std::move(page->value));
    std::optional<std::string> cursor = std::move(page->beside.next_cursor);
    if (!cursor || cursor == next.cursor) break;
    next.cursor = std::move(cursor);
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

// How an acknowledgement went wrong: answered with a refusal or never sent, nothing it named
// was acknowledged; sent and its answer lost (the connection closed, the time ran out), the
// daemon may have acknowledged all it named.
struct AckFailure {
  StructuredError error;
  bool fate_unknown = false;
};

// One acknowledgement request and its answer.
std::expected<void, AckFailure> ack_call(DaemonClient& client, const request::MailAck& ack) {
  auto answer = client.exchange(ack);
  if (!answer) {
    return std::unexpected(
        AckFailure{make_error(ErrorCode::disconnected, answer.error().error.message, true),
                   answer.error().request_written});
  }
  auto result = into_result(*std::move(answer));
  if (!result) return std::unexpected(AckFailure{std::move(result.error())});
  return {};
}

// Tells in one sentence how far acknowledging got: `done` of `total` surely acknowledged, and
// the `in_flight` after them named by the request that failed.
void tell_ack_failure(const AckFailure& failure, size_t done, size_t in_flight, size_t total) {
  std::string error = text::escape_for_line(error_text(failure.error));
  if (!failure.fate_unknown) {
    fmt::print(stderr,
               "The messages were printed, but acknowledging them failed after {} of {}: {}; "
               "the others stay unread.\n",
               done, total, error);
    return;
  }
  size_t after = total - done - in_flight;
  std::string unknown;
  if (after == 0) {
    unknown = "whether the others were acknowledged is unknown";
  } else if (in_flight == 1) {
    unknown = fmt::format(
        "whether the next one was acknowledged is unknown, and the {} after it stay unread", after);
  } else {
    unknown = fmt::format(
        "whether the next {} were acknowledged is unknown, and the {} after them stay unread",
        in_flight, after);
  }
  fmt::print(stderr,
             "The messages were printed, but the answer to acknowledging them was lost after {} "
             "of {}: {}; {}.\n",
             done, total, error, unknown);
}

// Acknowledges the printed messages in one request (several only past the most one request
// names). A daemon that does not know the list reads a request that names nothing and refuses
// it untouched; each message is then acknowledged by a request of its own, as that daemon can.
// A failure is told in one sentence; what was surely not acknowledged stays unread and is listed
// again next time.
bool ack_printed(DaemonClient& client, const std::vector<MessageId>& ids) {
  size_t done = 0;
  bool by_list = true;
  while (done < ids.size() && by_list) {
    size_t end = std::min(ids.size(), done + request::kMailAckIdsMax);
    request::MailAck batch;
    batch.message_ids.assign(ids.begin() + static_cast<ptrdiff_t>(done),
                             ids.begin() + static_cast<ptrdiff_t>(end));
    auto acked = ack_call(client, batch);
    if (acked) {
      done = end;
      continue;
    }
    bool older = !acked.error().fate_unknown &&
                 acked.error().error.code == ErrorCode::invalid_argument &&
                 acked.error().error.message == request::kMailAckNamesNothing;
    if (!older) {
      tell_ack_failure(acked.error(), done, end - done, ids.size());
      return false;
    }
    by_list = false;
  }
  for (; done < ids.size(); ++done) {
    auto acked = ack_call(client, request::MailAck{ids[done], std::nullopt});
    if (!acked) {
      tell_ack_failure(acked.error(), done, 1, ids.size());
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
  if (const auto* listing = std::get_if<request::MailList>(&plan.request);
      listing && listing->ack && !names_inbox(*listing)) {
    return std::unexpected(make_error(ErrorCode::invalid_argument,
                                      "acknowledging inbox requires --session or $WEXL_SESSION_ID",
                                      false, std::nullopt));
  }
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
  // Printing succeeded whole (a reader gone, a full disk or a closed output failed it above):
  // only now is what it showed acknowledged.
  if (!ack_printed(*client, answer->to_ack)) return 1;
  return 0;
}

}  // namespace wexl::cli
