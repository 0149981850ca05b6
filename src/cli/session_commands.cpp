// The `session` group: listing, inspecting, attaching, detaching, closing, typing into and
// resizing sessions.
#include "cli/command_families.h"

namespace wexl::cli {
namespace {

// Every subcommand that names one session builds its argument here, so all of them share the same
// name and value type; the builders read it back by the same "session_id" string.
ArgSpec session_id_arg() {
  return positional("session_id", "Session ID (`ses_*`)").of(ValueType::session_id);
}

// `show` and `attach`: the session only.
template <class Record>
CommandSpec session_only(const char* name, const char* about) {
  // Record is filled by designated initializer, so each record type used here must have a
  // session_id field.
  return leaf(name, about, {session_id_arg()}, [](ArgMatches& m) -> Commands {
    return SessionCommand{Record{.session_id = m.required<SessionId>("session_id")}};
  });
}

// `detach` and `close`: the session and a key.
template <class Record>
CommandSpec session_keyed(const char* name, const char* about) {
  // The key is optional: when the flag is absent, the record gets an empty optional.
  return leaf(name, about, {session_id_arg(), idempotency_key_arg()},
              [](ArgMatches& m) -> Commands {
                return SessionCommand{Record{
                    .session_id = m.required<SessionId>("session_id"),
                    .idempotency_key = m.optional<IdempotencyKey>("idempotency_key"),
                }};
              });
}

// One string serves as the short help and as the start of the long help, so the two cannot drift
// apart.
constexpr const char* kWriteAbout =
    "Send input bytes to a live session PTY (TEXT, or stdin when TEXT is omitted)";

CommandSpec session_write() {
  CommandSpec write = leaf(
      "write", kWriteAbout,
      {
          session_id_arg(),
          positional("text", "Text to send verbatim; omit to read raw bytes from stdin").optional(),
          flag("enter", "Append a carriage return (the Enter key) after the input"),
      },
      [](ArgMatches& m) -> Commands {
        return SessionCommand{SessionWrite{
            .session_id = m.required<SessionId>("session_id"),
            .text = m.opt_text("text"),
            .enter = m.flag("enter"),
        }};
      });
  // The short help has no final period; the long help adds one and a blank line, then the warning.
  // The result reads "…omitted).\n\nInput is not idempotent: …".
  write.long_about = std::string(kWriteAbout) +
                     ".\n\nInput is not idempotent: never retry blindly after a `disconnected` "
                     "error.";
  return write;
}

}  // namespace

std::vector<CommandSpec> session_subcommands() {
  return {
      leaf("ls", "List persisted and active sessions",
           {flag("tree", "Render parent->child tree indentation in human output")},
           [](ArgMatches& m) -> Commands {
             // `--tree` is a plain flag; its help limits it to human output.
             return SessionCommand{SessionLs{.tree = m.flag("tree")}};
           }),
      session_only<SessionShow>("show", "Show detailed metadata for one session"),
      session_only<SessionAttach>("attach", "Re-attach a session PTY and print its tail snapshot"),
      session_keyed<SessionDetach>(
          "detach", "Detach local client without killing remote `tmux -L wexl` sessions"),
      session_keyed<SessionClose>("close",
                                  "Terminate a session (local PTY or remote `tmux -L wexl` "
                                  "session); removes its folder if now empty"),
      session_write(),
      leaf("resize", "Resize a session PTY",
           {
               session_id_arg(),
               option("cols", "Terminal columns").of(ValueType::size).req(),
               option("rows", "Terminal rows").of(ValueType::size).req(),
           },
           [](ArgMatches& m) -> Commands {
             // `--cols` and `--rows` are marked required with req(), so these reads expect a
             // value. Each is parsed as a size and read as uint16_t.
             return SessionCommand{SessionResize{
                 .session_id = m.required<SessionId>("session_id"),
                 .cols = m.required<uint16_t>("cols"),
                 .rows = m.required<uint16_t>("rows"),
             }};
           }),
  };
}

}  // namespace wexl::cli
