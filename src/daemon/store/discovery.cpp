/*
 * Assembles what the daemon knows without setup (the local target, one target per SSH config host,
 * the discovered accounts and detected variable names) and writes it into DaemonDb. Host
 * identifiers come from aliases through host_id_from_alias. Seeding skips repeated identifiers
 * before touching the database and treats a constraint error as a per-row skip. Any other database
 * error ends seeding and is returned.
 */
#include "daemon/store/discovery.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <set>

#include "daemon/store/accounts.h"
#include "daemon/store/env_store.h"
#include "proto/utf8.h"
#include "ssh/config.h"

namespace wexl::discovery {

namespace {

// 32-bit FNV-1a over the raw bytes; host_id_from_alias keeps only its low 16 bits.
uint32_t fnv1a(std::string_view bytes) {
  uint32_t hash = 0x811C9DC5u;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x01000193u;
  }
  return hash;
}

TargetSummary local_target() {
  TargetSummary target;
  target.id = local_host_id();
  target.display_name = "This Mac";
  target.target = target_kind::Local{};
  target.compute_account_alias = "local:this-mac";
  target.availability = host_availability::Available{};
  const char* home = std::getenv("HOME");
  // HOME becomes the default working directory only when it is set and valid UTF-8; otherwise
  // default_cwd stays unset.
  if (home != nullptr && is_valid_utf8(home)) target.default_cwd = home;
  return target;
}

TargetSummary ssh_target(const ssh::config::SshHostEntry& entry) {
  TargetSummary target;
  target.id = host_id_from_alias(kSshHostPrefix, entry.alias);
  target.display_name = entry.alias;
  target.target = target_kind::Ssh{entry.alias, entry.hostname};
  // The compute alias is set only when the SSH entry names an AWS profile; profile "dev" gives
  // "aws:dev".
  if (entry.aws_profile) target.compute_account_alias = "aws:" + *entry.aws_profile;
  target.availability = host_availability::Unknown{};
  return target;
}

// A constraint error belongs to the one row (two aliases under one identifier); anything else
// is the database's and ends the seeding.
bool is_row_conflict(const DbError& error) {
  // Masking with 0xff reduces an extended result code to its primary code, so every extended
  // constraint variant counts as a row conflict.
  return error.kind == DbError::Kind::sqlite && (error.sqlite_code & 0xff) == SQLITE_CONSTRAINT;
}

std::vector<TargetSummary> discovered_targets() {
  // The local target is always first, ahead of the SSH hosts in discovery order.
  std::vector<TargetSummary> targets{local_target()};
  for (const auto& entry : ssh::config::discover_ssh_hosts()) targets.push_back(ssh_target(entry));
  return targets;
}

DbResult<void> seed_targets(DaemonDb& db, const std::vector<TargetSummary>& targets,
                            bool include_local) {
  std::set<std::string> seen;
  for (const auto& target : targets) {
    if (!include_local && target.id == local_host_id()) continue;
    // Within one call the first host with an identifier wins; later ones that map to it are logged
    // and skipped without a database call.
    if (!seen.insert(target.id.str()).second) {
      spdlog::warn("skipping discovered host '{}': its identifier {} is taken by another host",
                   target.display_name, target.id.str());
      continue;
    }
    if (auto seeded = db.seed_target(target); !seeded) {
      if (!is_row_conflict(seeded.error())) return seeded;
      spdlog::warn("skipping discovered host '{}': {}", target.display_name,
                   seeded.error().message());
    }
  }
  return {};
}

}  // namespace

HostId host_id_from_alias(std::string_view prefix, std::string_view alias) {
  std::string slug = ids::sanitize_slug(alias, 56);
  std::string text = std::string(prefix) + slug;
  // The suffix is added only when sanitizing changed the alias, so aliases that sanitize to the
  // same slug still get distinct identifiers in most cases. For example, a hash of 0x1234ABCD
  // gives "_abcd".
  if (slug != alias) text += fmt::format("_{:04x}", fnv1a(alias) & 0xffffu);
  // Letters, digits, "-" and "_" only, at most 8 + 56 + 5 bytes: always a valid identifier.
  return *HostId::parse(text);
}

WorkspaceSnapshot build_discovery_snapshot() {
  WorkspaceSnapshot snapshot;
  snapshot.targets = discovered_targets();
  snapshot.accounts = accounts::discover_accounts();
  snapshot.detected_env_names = env_store::detect_curated_host_env_names();
  return snapshot;
}

DbResult<void> seed_discovery(DaemonDb& db) {
  WorkspaceSnapshot snapshot = build_discovery_snapshot();
  // Targets are seeded before accounts; a database error there returns before any account is
  // written.
  if (auto seeded = seed_targets(db, snapshot.targets, true); !seeded) return seeded;
  for (const auto& account : snapshot.accounts) {
    if (auto seeded = db.seed_account(account); !seeded) {
      if (!is_row_conflict(seeded.error())) return seeded;
      spdlog::warn("skipping discovered account '{}': {}", account.alias, seeded.error().message());
    }
  }
  return {};
}

DbResult<void> seed_ssh_targets(DaemonDb& db) {
  // include_local is false, so the local row is neither inserted nor updated here.
  return seed_targets(db, discovered_targets(), false);
}

}  // namespace wexl::discovery
