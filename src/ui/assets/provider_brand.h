#pragma once
// The brand a target, an account or an agent provider is marked with wherever the window shows
// one: which icon it gets and the short label beside it.

#include <cstdint>
#include <string_view>

#include "proto/model_account.h"
#include "proto/model_session.h"
#include "proto/model_target.h"

namespace wexl::ui {

class ProviderBrand {
 public:
  enum Value : uint8_t {
    Local = 0,
    Aws = 1,
    Plim = 2,
    Docker = 3,
    Kubernetes = 4,
    OrbStack = 5,
    Ssh = 6,
    Claude = 7,
    OpenAi = 8,
    Antigravity = 9,
    Custom = 10,
  };
  static constexpr int kCount = 11;

  constexpr ProviderBrand(Value v) : value_(v) {}
  constexpr operator Value() const { return value_; }

  // The brand of a target, told from its compute account, its kind, and for SSH and connector
  // targets from their names and commands. Never fails; anything unrecognised is Ssh or Custom.
  static ProviderBrand for_target(const TargetSummary& target);
  static ProviderBrand for_account_provider(AccountProvider provider);
  // The mark of an agent session: claude Claude, codex OpenAi, antigravity Antigravity.
  static ProviderBrand for_agent(AgentCli cli);

  // "This Mac", "AWS", "Plim", "Docker", "K8s", "OrbStack", "SSH", "Claude", "Codex",
  // "Antigravity", "Custom".
  std::string_view label() const;

 private:
  Value value_;
};

static_assert(sizeof(ProviderBrand) == 1);

}  // namespace wexl::ui
