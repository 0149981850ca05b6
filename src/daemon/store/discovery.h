#pragma once
// What the daemon offers without any setup: this machine, every host of the SSH configuration,
// the discovered accounts; and seeding that picture into the database.

#include <string_view>

#include "daemon/store/db.h"

namespace wexl::discovery {

inline constexpr std::string_view kSshHostPrefix = "hst_ssh_";
inline constexpr std::string_view kCommandHostPrefix = "hst_cmd_";

// prefix + slug of the alias; when the slug differs from the alias, "_" and the low 16 bits of
// the alias's FNV-1a hash as four hexadecimal digits.
HostId host_id_from_alias(std::string_view prefix, std::string_view alias);

// The local target, the SSH hosts, the discovered accounts and detected names; never fails.
WorkspaceSnapshot build_discovery_snapshot();

// Seeds every discovered target and account. A host or account that cannot be seeded (two
// aliases whose identifiers collide) is logged and skipped; other database errors are returned.
DbResult<void> seed_discovery(DaemonDb& db);
// Seeds the SSH hosts only.
DbResult<void> seed_ssh_targets(DaemonDb& db);

}  // namespace wexl::discovery
