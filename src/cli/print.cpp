/*
 * Turns a daemon answer into either a JSON envelope or tab-separated human lines, and writes the
 * result to standard output. human_text hands the ResponseData variant to HumanForm, whose
 * overloads build one line per record from small formatters. Each formatter passes every stored
 * text through shown. response_envelope and print_envelope both go through envelope_text, which
 * writes the four envelope members in a fixed order, with ok true exactly when no error is passed.
 * write_stdout keeps writing until every byte is out, retrying when a write is interrupted.
 */
#include "cli/print.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "proto/error_json.h"
#include "proto/json_codec.h"
#include "proto/text.h"

namespace wexl::cli {
namespace {

// Every stored text a human line shows goes through here: a title, a name or a path may hold
// control characters that would otherwise drive the user's terminal.
std::string shown(std::string_view text) { return text::escape_for_line(text); }

// An absent value prints "-" so every line keeps the same number of tab-separated columns; a
// present value is escaped like any other stored text.
std::string optional_or_dash(const std::optional<std::string>& value) {
  return value ? shown(*value) : "-";
}

// Looks the word up in json::TaggedInfo's variants table by the active alternative's index, so
// that table must list names in the same order as HostAvailability's alternatives.
std::string_view availability_word(const HostAvailability& availability) {
  return json::TaggedInfo<HostAvailability>::variants[availability.index()];
}

// Any kind other than compute prints "Model".
std::string_view kind_word(AccountKind kind) {
  return kind == AccountKind::compute ? "Compute" : "Model";
}

// unknown leaves the switch through break, and so does any value outside the listed cases; both
// print "Unknown".
std::string_view login_state_word(LoginState state) {
  switch (state) {
    case LoginState::logged_in:
      return "LoggedIn";
    case LoginState::logged_out:
      return "LoggedOut";
    case LoginState::expired:
      return "Expired";
    case LoginState::unknown:
      break;
  }
  return "Unknown";
}

// How an account logs in, as the list shows it: the API-key variable, else the custom command,
// else the provider's default.
std::string login_method_in_list(const AccountSummary& account) {
  // auth_env wins even when login_cmd is also set; for auth_env "KEY" this yields "env:$KEY",
  // which the caller escapes.
  if (account.auth_env) return "env:$" + *account.auth_env;
  if (account.login_cmd) {
    // A login_cmd that trims to empty counts as unset and falls through to the provider default.
    std::string_view trimmed = text::trim(*account.login_cmd);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return default_login_command(account).value_or("-");
}

// Unlike the list form, this leaves the choice between the custom and the default command to
// effective_login_command.
std::string login_method_single(const AccountSummary& account) {
  if (account.auth_env) return "env:$" + *account.auth_env;
  return effective_login_command(account).value_or("-");
}

// Seven tab-separated columns: id, bracketed badge, name, availability, transport, then compute=
// and cwd=, with "-" for an absent alias or cwd.
std::string target_line(const TargetSummary& t) {
  return fmt::format("{}\t[{}]\t{}\t{}\t{}\tcompute={}\tcwd={}\n", shown(t.id.str()),
                     shown(kind_badge(t)), shown(t.display_name), availability_word(t.availability),
                     shown(transport_summary(t)), optional_or_dash(t.compute_account_alias),
                     optional_or_dash(t.default_cwd));
}

std::string env_line(const SharedEnvVar& v) {
  // Any source other than host_env prints "KeyringFile", and any scope other than all_sessions or
  // agents_only prints "Shells".
  std::string_view source = v.source == EnvSource::host_env ? "HostEnv" : "KeyringFile";
  std::string_view scope = v.scope == EnvScope::all_sessions  ? "All"
                           : v.scope == EnvScope::agents_only ? "Agents"
                                                              : "Shells";
  // A disabled variable reads "disabled" whether or not it has a value; an enabled one reads
  // "ready" with a value and "unset" without.
  std::string_view status = !v.enabled ? "disabled" : v.value_present ? "ready" : "unset";
  return fmt::format("{}\t{}\t{}\t{}\n", shown(v.name), source, scope, status);
}

std::string folder_line(const FolderSummary& f) {
  std::string location = "-";
  // "target:cwd" needs both fields; a cwd alone prints bare, and a target without a cwd still
  // prints "-".
  if (f.target_id && f.cwd) {
    location = fmt::format("{}:{}", shown(f.target_id->str()), shown(*f.cwd));
  } else if (f.cwd) {
    location = shown(*f.cwd);
  }
  return fmt::format("{}\t{}\t{}\n", shown(f.id.str()), shown(f.name), location);
}

std::string_view attention_mark(AttentionState attention) {
  // Every state other than needs_input and unread_result prints one blank, so the column keeps its
  // place.
  switch (attention) {
    case AttentionState::needs_input:
      return "?";
    case AttentionState::unread_result:
      return "\u2713";
    default:
      return " ";
  }
}

// Concatenates one formatted line per item; an empty vector yields an empty string, so an empty
// list prints nothing at all.
template <class T, class F>
std::string lines(const std::vector<T>& items, F line) {
  std::string out;
  for (const auto& item : items) out += line(item);
  return out;
}

// Holds one overload per ResponseData alternative, so std::visit fails to compile if an
// alternative gains no overload; tree is only read by the Sessions overload.
struct HumanForm {
  bool tree;

  std::string operator()(const response_data::Pong& p) const {
    return fmt::format("reviv pid={} schema={}\n", p.pid, p.schema_version);
  }
  std::string operator()(const response_data::Snapshot& s) const {
    const auto& v = s.value;
    return fmt::format("seq={} targets={} accounts={} folders={} sessions={}\n", v.seq,
                       v.targets.size(), v.accounts.size(), v.folders.size(), v.sessions.size());
  }
  std::string operator()(const response_data::Targets& t) const {
    return lines(t.value, target_line);
  }
  std::string operator()(const response_data::Target& t) const { return target_line(t.value); }
  std::string operator()(const response_data::DirEntries& d) const {
    std::string out = fmt::format("{} ({} entries)\n", shown(d.path), d.entries.size());
    for (const auto& e : d.entries) {
      std::string_view mark = e.is_git_repo ? "git" : e.is_dir ? "dir" : "file";
      out += fmt::format("  [{}]\t{}\n", mark, shown(e.name));
    }
    return out;
  }
  std::string operator()(const response_data::Accounts& a) const {
    return lines(a.value, [](const AccountSummary& x) {
      return fmt::format("{}\t{}\t{}\t{}\t{}\n", shown(x.id.str()), kind_word(x.kind),
                         shown(x.alias), login_state_word(x.login_state),
                         shown(login_method_in_list(x)));
    });
  }
  std::string operator()(const response_data::Account& a) const {
    const auto& x = a.value;
    return fmt::format("{}\t{}\t{}\t{}\n", shown(x.id.str()), shown(x.alias),
                       login_state_word(x.login_state), shown(login_method_single(x)));
  }
  std::string operator()(const response_data::EnvVars& e) const { return lines(e.value, env_line); }
  std::string operator()(const response_data::EnvVar& e) const { return env_line(e.value); }
  std::string operator()(const response_data::Folders& f) const {
    return lines(f.value, folder_line);
  }
  std::string operator()(const response_data::Folder& f) const { return folder_line(f.value); }
  std::string operator()(const response_data::Sessions& s) const {
    return lines(s.value, [this](const SessionSummary& x) {
      // Any session that has a parent gets exactly two blanks, whatever its depth, and only when
      // tree is set.
      std::string_view indent = tree && x.parent_session_id ? "  " : "";
      return fmt::format("{}{}\t{}\t{}\t{}:{}\n", indent, shown(x.id.str()), shown(x.title),
                         attention_mark(x.attention), shown(x.target_id.str()), shown(x.cwd));
    });
  }
  std::string operator()(const response_data::Session& s) const {
    const auto& x = s.value;
    return fmt::format("{}\t{}\t{}:{}\tcompute={}\tmodel={}\n", shown(x.id.str()), shown(x.title),
                       shown(x.target_id.str()), shown(x.cwd), shown(x.compute_account_alias),
                       shown(x.model_account_alias.value_or("none")));
  }
  // A session's output is terminal output by nature and is passed on as the session wrote it.
  std::string operator()(const response_data::SessionOutput& o) const { return o.text; }
  std::string operator()(const response_data::Messages& m) const {
    return lines(m.value, [](const MailMessage& x) {
      // A message reads "ack" when acked_at_ms is set and "new" otherwise; a message without a
      // sending session shows "user" as sender.
      return fmt::format("{}\t[{}]\t{} -> {}\t{}\n", shown(x.id.str()),
                         x.acked_at_ms ? "ack" : "new",
                         x.from_session_id ? shown(x.from_session_id->str()) : "user",
                         shown(x.to_session_id.str()), shown(x.body));
    });
  }
  std::string operator()(const response_data::Ack& a) const { return "ok " + shown(a.id) + "\n"; }
  std::string operator()(const response_data::Deleted& d) const {
    return "deleted " + shown(d.id) + "\n";
  }
};

}  // namespace

// schema_version is always 1, and ok depends only on error, so a call that passes both a writer
// and an error yields ok false with data filled in.
std::string envelope_text(const DataWriter* data, const StructuredError* error) {
  std::string out;
  json::Writer w(out, json::Writer::Layout::indented);
  w.begin_object();
  w.key("schema_version");
  w.unsigned_int(1);
  w.key("ok");
  w.boolean(error == nullptr);
  w.key("data");
  // The writer writes into the same Writer right after the "data" key, so it must emit exactly one
  // JSON value or the object is malformed.
  if (data) {
    (*data)(w);
  } else {
    w.null();
  }
  w.key("error");
  if (error) {
    json::Codec<StructuredError>::write(w, *error);
  } else {
    w.null();
  }
  w.end_object();
  // The line feed is added after the object is closed, so the envelope ends in exactly one.
  out += '\n';
  return out;
}

std::string response_envelope(const ResponseData& data) {
  // The lambda captures data by reference, which works because envelope_text calls the writer
  // before returning.
  DataWriter writer = [&](json::Writer& w) { json::Codec<ResponseData>::write(w, data); };
  return envelope_text(&writer, nullptr);
}

std::string error_envelope(const StructuredError& error) { return envelope_text(nullptr, &error); }

std::string human_text(const ResponseData& data, bool tree) {
  return std::visit(HumanForm{tree}, data);
}

// Handles partial writes by advancing written. EINTR retries the same slice, any other failure
// becomes an io error carrying strerror's text, and a zero-byte write stops with "failed to write
// whole buffer".
std::expected<void, StructuredError> write_stdout(std::string_view text) {
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(STDOUT_FILENO, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      return std::unexpected(make_error(
          ErrorCode::io, n < 0 ? std::strerror(errno) : "failed to write whole buffer", true));
    }
    written += static_cast<size_t>(n);
  }
  return {};
}

std::expected<void, StructuredError> print_response(const ResponseData& data, bool json,
                                                    bool tree) {
  // With json set, tree is ignored because the envelope carries the full data.
  return write_stdout(json ? response_envelope(data) : human_text(data, tree));
}

// For callers that write their own data value instead of a ResponseData; always reported as ok.
std::expected<void, StructuredError> print_envelope(const DataWriter& data) {
  return write_stdout(envelope_text(&data, nullptr));
}

}  // namespace wexl::cli
