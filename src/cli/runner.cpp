#include "cli/runner.h"

#include <chrono>

#include "cli/print.h"
#include "client/client.h"

namespace wexl::cli {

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
  auto answer = client->call(plan.request, plan.idempotency_key);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (auto printed = print_response(*answer, json, plan.tree); !printed) {
    return std::unexpected(printed.error());
  }
  return 0;
}

}  // namespace wexl::cli
