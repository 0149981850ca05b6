// Reading a session's output (`read`), recording its attention state (`event`) and the `pane`
// commands relayed to the running desktop window.
#include "cli/command_families.h"

namespace wexl::cli {
namespace {

// Shared by `read` and `event`; typed as a session ID so their lambdas can read it with
// m.required<SessionId>.
ArgSpec target_session_arg() {
  return positional("session_id", "Target session ID (`ses_*`)").of(ValueType::session_id);
}

}  // namespace

CommandSpec read_command() {
  return leaf(
      "read", "Read bounded tail output from a session (optionally clearing unread `✓`)",
      {
          target_session_arg(),
          option("tail", "Maximum trailing bytes to read").of(ValueType::count).defaults_to("4096"),
          flag("ack", "Mark unread finished turn (`✓`) as read"),
      },
      [](ArgMatches& m) -> Commands {
        // tail has a default of "4096", so m.required<uint64_t> finds a value even when --tail is
        // omitted; the count type governs its conversion to uint64_t.
        return ReadCommand{
            .session_id = m.required<SessionId>("session_id"),
            .tail = m.required<uint64_t>("tail"),
            .ack = m.flag("ack"),
        };
      });
}

// The state positional accepts only the words of EventStateArg, and the lambda reads it back with
// the same type.
CommandSpec event_command() {
  return leaf("event",
              "Emit an authoritative session attention state transition (`running`, `turn-done`, "
              "`needs-input`)",
              {
                  target_session_arg(),
                  positional("state", "Lifecycle event to record").of_words<EventStateArg>(),
                  idempotency_key_arg(),
              },
              [](ArgMatches& m) -> Commands {
                return EventCommand{
                    .session_id = m.required<SessionId>("session_id"),
                    .state = m.word<EventStateArg>("state"),
                    .idempotency_key = m.optional<IdempotencyKey>("idempotency_key"),
                };
              });
}

// Pane subcommands in the order focus, split, settings.
std::vector<CommandSpec> pane_subcommands() {
  return {
      leaf("focus", "Focus a session's pane in the running desktop window",
           {positional("session_id", "Session ID (`ses_*`)").of(ValueType::session_id)},
           [](ArgMatches& m) -> Commands {
             return PaneCommand{PaneFocus{.session_id = m.required<SessionId>("session_id")}};
           }),
      leaf("split",
           "Split the active pane right or down, docking an existing session or spawning a new "
           "one",
           {
               positional("session_id",
                          "Optional existing session ID (`ses_*`) to dock into the split pane")
                   .of(ValueType::session_id)
                   .optional(),
               option("direction", "Split direction (`right` = side-by-side, `down` = top/bottom)")
                   .of_words<SplitDirectionArg>()
                   .defaults_to(word_of(SplitDirectionArg::right)),
               flag("agent",
                    "Spawn the default agent instead of a plain shell when `session_id` is "
                    "omitted")
                   .conflicts_with("session_id"),
           },
           [](ArgMatches& m) -> Commands {
             // direction has a default taken from word_of(SplitDirectionArg::right), so the
             // non-optional m.word finds a value; --agent conflicts with a session_id, so spawning
             // an agent and docking an existing session are not asked for together.
             return PaneCommand{PaneSplit{
                 .session_id = m.optional<SessionId>("session_id"),
                 .direction = m.word<SplitDirectionArg>("direction"),
                 .agent = m.flag("agent"),
             }};
           }),
      leaf("settings",
           "Open, switch the tab of, or close the Settings modal in the running desktop window",
           {
               option("tab",
                      "Select a specific Settings tab (`accounts`, `environment`, or `general`)")
                   .of_words<SettingsTabArg>(),
               flag("close", "Close the Settings modal instead of opening it"),
           },
           [](ArgMatches& m) -> Commands {
             // tab is read with opt_word and is empty when --tab is omitted; close is false unless
             // the flag is given.
             return PaneCommand{PaneSettings{
                 .tab = m.opt_word<SettingsTabArg>("tab"),
                 .close = m.flag("close"),
             }};
           }),
  };
}

}  // namespace wexl::cli
