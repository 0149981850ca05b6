// The agent guide built into the executable: how a coding agent drives wexl from a shell.
#include "cli/skill.h"

namespace wexl::cli {

// The guide is a raw string with the delimiter GUIDE, so quotes, backslashes and `)"` inside it
// need no escaping; only `)GUIDE"` would end it. It opens with a front-matter block between `---`
// lines holding its name and description. That block is followed by sections on the JSON envelope,
// example commands and retry rules. The last line is followed by a line feed just before the
// delimiter, as the header promises.
std::string_view skill_markdown() {
  static constexpr std::string_view kText = R"GUIDE(---
name: wexl
description: Operate wexl through its command line with stable IDs, `--json` envelopes and idempotent retries across local and SSH targets.
---

# wexl Agent Skill

Every action of the wexl desktop app has a matching `wexl` command that talks to the same
`reviv` daemon state. Always pass `--json` when scripting or verifying effects.

## JSON Envelope Contract

```json
{
  "schema_version": 1,
  "ok": true,
  "data": {},
  "error": null
}
```

On failure `ok` is `false` and `error` holds `code`, `message`, `retryable` and `hint`.
Every command prints exactly one envelope. `bench --json` keeps its report in `data` even
when a latency budget fails; it then has `ok: false` and exits with status 1.

## Common Commands

```bash
# Targets (This Mac, SSH hosts, connectors)
wexl --json host ls
wexl --json host add prod-box --preset aws --target-arg i-0abc123 --compute-account aws:prod --idempotency-key host-add-aws-1
wexl --json host add sandbox --preset plim --target-arg sb-1 --idempotency-key host-add-plim-1
wexl --json host add web --preset docker --target-arg web-1 --idempotency-key host-add-docker-1
wexl --json host add api --preset k8s --target-arg team/api-0 --idempotency-key host-add-k8s-1
wexl --json host add vm1 --preset custom --exec-cmd "vmctl exec vm1 /bin/sh -s" --attach-cmd "vmctl attach vm1" --idempotency-key host-add-custom-1
wexl --json host add devbox --default-cwd /workspace --idempotency-key host-add-devbox-1
wexl --json host config vm1 --provision-cmd "vmctl start vm1" --teardown-cmd "vmctl stop vm1" --idempotency-key host-config-vm1-1
wexl --json host up vm1 --idempotency-key host-up-vm1-1
wexl --json host probe vm1
wexl --json host down vm1 --idempotency-key host-down-vm1-1

# Accounts (compute and model)
wexl --json account ls
wexl --json account add --kind model --provider claude --alias claude:work --idempotency-key acct-add-1
wexl --json account config claude:work --login-cmd "claude login" --idempotency-key acct-config-1
wexl --json account config claude:work --auth-env ANTHROPIC_API_KEY --idempotency-key acct-config-2
wexl --json account login claude:work --session --idempotency-key acct-login-1
wexl --json account rm claude:work --idempotency-key acct-rm-1

# Shared environment variables (values never go on the command line)
wexl --json env ls
wexl --json env share AWS_REGION --scope all --idempotency-key env-share-1
printf '%s' "$MY_TOKEN" | wexl --json env set MY_TOKEN --scope agents --idempotency-key env-set-1
wexl --json env set MY_TOKEN --from-env --idempotency-key env-set-2
wexl --json env update MY_TOKEN --disable --idempotency-key env-update-1
wexl --json env rm MY_TOKEN --idempotency-key env-rm-1

# Directory listing
wexl --json fs ls /tmp
wexl --json fs ls devbox:/workspace

# Agents and shells (WEXL_SESSION_ID is set automatically in every session)
wexl --json agent new --target hst_local --cwd /tmp/project --model-account claude:default --idempotency-key agent-new-1
wexl --json term new --target hst_local --cwd /tmp/project --idempotency-key term-new-1

# Sessions
wexl --json session ls --tree
wexl --json session show ses_01EXAMPLE
wexl --json read ses_01EXAMPLE --tail 4096 --ack
wexl --json event ses_01EXAMPLE turn-done --idempotency-key event-1
wexl --json pane focus ses_01EXAMPLE
wexl --json pane split ses_01EXAMPLE --direction right
wexl --json pane split ses_01EXAMPLE --direction down
wexl --json pane split --agent
wexl --json pane settings --tab accounts
wexl --json pane settings --tab targets
wexl --json pane settings --tab environment
wexl --json pane settings --close

# Swarm messaging (to: session ID or title, folder, parent, children, all)
wexl --json tell ses_01EXAMPLE "review the diff" --idempotency-key tell-1
wexl --json tell reviewer "tests pass" --idempotency-key tell-2
wexl --json tell folder "rebased on main" --idempotency-key tell-3
wexl --json tell parent "done" --idempotency-key tell-4
wexl --json tell children "stop and report" --idempotency-key tell-5
wexl --json tell all "freeze merges" --idempotency-key tell-6
wexl --json tell ses_01EXAMPLE "look now" --inject --idempotency-key tell-7
wexl --json inbox
wexl --json inbox --keep-unread --all
wexl --json mail ack msg_01EXAMPLE
wexl --json mail ack --session ses_01EXAMPLE

# Typing into a session
wexl --json session write ses_01EXAMPLE "make test" --enter
printf 'y\r' | wexl --json session write ses_01EXAMPLE
wexl --json session resize ses_01EXAMPLE --cols 120 --rows 40

# Detach, close, folders and hosts
wexl --json session detach ses_01EXAMPLE --idempotency-key detach-1
# Closing a folder's last session also removes the folder.
wexl --json session close ses_01EXAMPLE --idempotency-key close-1
wexl --json folder ls
wexl --json folder new --name api --target hst_local --cwd /tmp/project --idempotency-key folder-new-1
wexl --json host add scratch --idempotency-key host-add-scratch-1
# host rm is refused while sessions still use the host.
wexl --json host rm scratch --idempotency-key host-rm-1
```

A local `--cwd` must be an existing directory (`invalid_argument` otherwise). Prompts are
passed to agent programs after `--`, so a prompt may start with a hyphen.

## Safe Retries & Verification

1. Always give `--idempotency-key` on mutations: `agent new`, `term new`, `host add` and
   `host rm`, `account add`, `config` and `rm`, `account login --session`, `env share`, `set`,
   `update` and `rm`, `folder new` and `rm`, `session detach` and `close`, `event`, and `tell`
   or `mail send`. When a reply is lost, retry with the same key and the same parameters: you
   get the first answer again and nothing is done twice.
2. After `agent new`, read `data.value.compute_account_alias` and
   `data.value.model_account_alias`. Answers are tagged as `type` and `value`; here
   `data.type` is `"session"`.
3. On `sso_expired`, show `error.hint` to the user instead of retrying blindly.
4. Input is not idempotent. `session write` retries `backpressure` by itself for a few
   seconds; never resend input after `disconnected` or a time-out, because the bytes may
   already have arrived.
5. `pane focus` and `pane split` fail at once with `ui_not_running` when the desktop window
   is closed.
)GUIDE";
  // kText is a static constexpr view of a string literal, so the view returned stays valid for the
  // whole run. Several statements in the guide mirror code elsewhere. Its list of mutations that
  // take `--idempotency-key` includes session detach and close, which take the key in the session
  // command specs. Its promise that `session write` retries backpressure for a few seconds rests
  // on WriteTiming's 5000 ms deadline. Its warning against resending input matches the long help
  // of `session write`. Changing any of these leaves the guide describing old behaviour.
  return kText;
}

}  // namespace wexl::cli
