// Durable mail between sessions: the `mail` group and its top-level short forms `tell` and
// `inbox`.
#include "cli/command_families.h"

namespace wexl::cli {
namespace {

// Shared by `mail send --to` and the positional recipient of `tell`, so both show the same list of
// selector forms.
constexpr const char* kToHelp =
    "Recipient selector (`ses_*`, session title, `parent`, `children`, `folder`, or `all`)";
constexpr const char* kInjectHelp =
    "Paste into each idle recipient's live PTY (agents submit with Enter; shells paste without "
    "Enter)";
// Shared by `mail send` and `tell`; host and folder commands use other key help.
constexpr const char* kKeyForDedup = "Optional idempotency key for deduplicated retries";
constexpr const char* kBodyHelp = "Message text words (joined with spaces)";
constexpr const char* kAllHelp = "Include already acknowledged messages";

// One or more words; they are read with m.texts into a vector with one element per word, and no
// joining into one string happens here.
ArgSpec body_arg() { return positional("body", kBodyHelp).one_or_more(); }
ArgSpec inject_arg() { return flag("inject", kInjectHelp); }
// Typed as a session ID, so the lambdas read it with optional<SessionId>; it is empty when --from
// is omitted.
ArgSpec from_arg(const char* help) { return option("from", help).of(ValueType::session_id); }

}  // namespace

// The `mail` group: send, inbox and ack, in that order.
std::vector<CommandSpec> mail_subcommands() {
  return {
      leaf("send",
           "Send a durable message (`msg_*`) to a session ID, title, `parent`, `children`, "
           "`folder`, or `all`",
           {
               option("to", kToHelp).req(),
               from_arg("Sender session ID (defaults to `$WEXL_SESSION_ID` when running inside a "
                        "session)"),
               inject_arg(),
               idempotency_key_arg(kKeyForDedup),
               body_arg(),
           },
           [](ArgMatches& m) -> Commands {
             // to is marked req(), so it is read with m.text into a plain string; the body vector
             // holds the message words.
             return MailCommand{MailSend{
                 .to = m.text("to"),
                 .from = m.optional<SessionId>("from"),
                 .inject = m.flag("inject"),
                 .idempotency_key = m.optional<IdempotencyKey>("idempotency_key"),
                 .body = m.texts("body"),
             }};
           }),
      leaf("inbox", "Read inbox messages for a session (defaults to `$WEXL_SESSION_ID`)",
           {
               option("session",
                      "Session ID or title (defaults to `$WEXL_SESSION_ID`; omit outside a "
                      "session for all)"),
               flag("all", kAllHelp),
               flag("ack", "Acknowledge unread messages after listing them"),
           },
           [](ArgMatches& m) -> Commands {
             // All three fields are optional or flags, so a bare `mail inbox` yields an empty
             // session and both flags false.
             return MailCommand{MailInbox{
                 .session = m.opt_text("session"),
                 .all = m.flag("all"),
                 .ack = m.flag("ack"),
             }};
           }),
      leaf("ack", "Acknowledge one message (`msg_*`) or all unread messages for a session",
           {
               positional("message_id",
                          "Specific message ID (`msg_*`); omit to ack all unread messages for "
                          "`--session` / `$WEXL_SESSION_ID`")
                   .of(ValueType::message_id)
                   .optional(),
               option("session", "Session ID or title when acknowledging all unread messages"),
           },
           [](ArgMatches& m) -> Commands {
             // The positional message ID is optional; when it is omitted the record holds an empty
             // message_id together with whatever --session was given.
             return MailCommand{MailAck{
                 .message_id = m.optional<MessageId>("message_id"),
                 .session = m.opt_text("session"),
             }};
           }),
  };
}

// The top-level short form of `mail send`: the recipient is a positional instead of a required
// --to option, and it yields its own TellCommand record rather than a MailSend.
CommandSpec tell_command() {
  return leaf("tell", "Dead-simple swarm message send (`wexl tell <peer|folder|all> <message...>`)",
              {
                  positional("to", kToHelp),
                  body_arg(),
                  inject_arg(),
                  from_arg("Optional sender session ID (defaults to `$WEXL_SESSION_ID`)"),
                  idempotency_key_arg(kKeyForDedup),
              },
              [](ArgMatches& m) -> Commands {
                // Initialisers follow TellCommand's field order, which differs from MailSend's,
                // with body second.
                return TellCommand{
                    .to = m.text("to"),
                    .body = m.texts("body"),
                    .inject = m.flag("inject"),
                    .from = m.optional<SessionId>("from"),
                    .idempotency_key = m.optional<IdempotencyKey>("idempotency_key"),
                };
              });
}

// The top-level counterpart of `mail inbox`, with a keep_unread flag in place of ack.
CommandSpec inbox_command() {
  return leaf("inbox",
              "Dead-simple swarm inbox read (defaults to `$WEXL_SESSION_ID`, acks read messages "
              "by default)",
              {
                  option("session", "Session ID or title (defaults to `$WEXL_SESSION_ID`)"),
                  flag("all", kAllHelp),
                  flag("keep_unread", "Leave unread messages unacknowledged"),
              },
              [](ArgMatches& m) -> Commands {
                // keep_unread is false unless the flag is given.
                return InboxCommand{
                    .session = m.opt_text("session"),
                    .all = m.flag("all"),
                    .keep_unread = m.flag("keep_unread"),
                };
              });
}

}  // namespace wexl::cli
