#include "cli/runner.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>

#include "cli/print.h"
#include "client/client.h"

namespace wexl::cli {
namespace {

// The answer to the plan's request. A listing of mail answers in pages, newest first, as much
// as fits in one reply: every page is asked for in turn and the answer is the one whole list,
// oldest first, as a single reply would have been.
std::expected<ResponseData, StructuredError> call_whole(DaemonClient& client,
                                                        const RequestPlan& plan) {
  auto answer = client.call(plan.request, plan.idempotency_key);
  const auto* listing = std::get_if<request::MailList>(&plan.request);
  if (!answer || !listing) return answer;
  auto* first = std::get_if<response_data::Messages>(&*answer);
  if (!first || !first->beside.next_cursor) return answer;

  std::vector<std::vector<MailMessage>> pages;
  pages.push_back(std::move(first->value));
  request::MailList next = *listing;
  std::optional<std::string> cursor = first->beside.next_cursor;
  while (cursor && cursor != next.cursor) {
    next.cursor = cursor;
    auto more = client.call(next);
    if (!more) return more;
    auto* page = std::get_if<response_data::Messages>(&*more);
    if (!page) return more;
    pages.push_back(std::move(page->value));
    cursor = page->beside.next_cursor;
  }
  response_data::Messages whole;
  for (auto page = pages.rbegin(); page != pages.rend(); ++page) {
    std::move(page->begin(), page->end(), std::back_inserter(whole.value));
  }
  return whole;
}

// Where an acknowledgement acknowledged more than its answer could list, one sentence says so.
void note_unlisted(const ResponseData& data) {
  const auto* listed = std::get_if<response_data::Messages>(&data);
  if (!listed || !listed->beside.unlisted) return;
  fmt::print(stderr,
             "{} more messages were acknowledged than are listed: one reply holds only the newest "
             "that fit in it.\n",
             *listed->beside.unlisted);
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
  if (auto printed = print_response(*answer, json, plan.tree); !printed) {
    return std::unexpected(printed.error());
  }
  if (!json) note_unlisted(*answer);
  return 0;
}

}  // namespace wexl::cli
