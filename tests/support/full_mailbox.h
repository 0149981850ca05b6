#pragma once
// A mailbox that no frame line can carry whole: 140 bodies of 16,000 characters and 23 of
// 16,000 control bytes (six characters each in JSON), every body at the size limit and its own.

#include <fmt/format.h>

#include <map>
#include <string>

#include "client/client.h"

namespace wexl::testing {

inline constexpr int kFullMailboxPlain = 140;
inline constexpr int kFullMailboxControl = 23;

inline std::string control_body(int seed) {
  std::string body;
  for (int i = 0; i < 16000; ++i) body += static_cast<char>(0x0e + (seed + i) % 17);
  return body;
}

inline std::string plain_body(int seed) {
  return fmt::format("{:05}", seed) + std::string(15995, static_cast<char>('a' + seed % 26));
}

// Sends the whole mailbox to `session` over `client`; the id and body of every stored
// message, or an empty map when a send failed.
inline std::map<std::string, std::string> fill_mailbox(DaemonClient& client,
                                                       const std::string& session) {
  std::map<std::string, std::string> sent;
  for (int i = 0; i < kFullMailboxPlain + kFullMailboxControl; ++i) {
    std::string body = i < kFullMailboxPlain ? plain_body(i) : control_body(i);
    auto answer = client.call(request::MailSend{std::nullopt, session, body, false});
    if (!answer) return {};
    sent[std::get<response_data::Messages>(*answer).value.at(0).id.str()] = std::move(body);
  }
  return sent;
}

}  // namespace wexl::testing
