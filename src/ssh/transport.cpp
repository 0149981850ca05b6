/*
 * Runs scripts on SSH hosts through one ssh program found at creation, sharing a per-alias
 * ControlMaster socket in a private control directory. Each run builds the socket path from a hash
 * of the alias, turns it into a ControlPath option, and pipes the wrapped script to sh -s on the
 * host under a deadline. A failed run whose stderr points at the control socket gets one retry
 * after a dead socket is removed; other failures are classified into an SshError.
 */
#include "ssh/transport.h"

#include <fmt/format.h>
#include <openssl/sha.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include "ssh/classify.h"
#include "ssh/search_path.h"
#include "ssh/text.h"

namespace wexl {
namespace {

namespace transport = ssh::transport;
namespace stdfs = std::filesystem;

constexpr uint64_t kControlTimeoutSecs = 5;

// Error texts that mean the control socket, not the host, is at fault.
constexpr std::string_view kStaleSocketMarkers[] = {"control socket connect",
                                                    "mux_client_request_session", "controlmaster"};

std::string socket_file_name(std::string_view alias) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(alias.data()), alias.size(), digest);
  std::string name = "cm-";
  // The first 8 digest bytes give 16 hex digits, so every name is 24 bytes long. The socket path
  // therefore fits the 100-byte limit whenever the control directory is at most 75 bytes.
  for (int i = 0; i < 8; ++i) name += fmt::format("{:02x}", digest[i]);
  return name + ".sock";
}

ChildCommand with_search_path(ChildCommand command) {
  command.env.emplace_back("PATH", transport::augmented_env_path());
  return command;
}

bool file_exists(const stdfs::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as present; a status error
  // counts as absent.
  return stdfs::symlink_status(path, ec).type() != stdfs::file_type::not_found && !ec;
}

}  // namespace

std::expected<SshTransport, SshError> SshTransport::create(stdfs::path control_dir) {
  std::error_code ec;
  stdfs::create_directories(control_dir, ec);
  if (ec) return std::unexpected(io_error(ec));
  // Applied after creation, so a directory that already existed is also reset to 0700.
  stdfs::permissions(control_dir, stdfs::perms::owner_all, stdfs::perm_options::replace, ec);
  if (ec) return std::unexpected(io_error(ec));
  return SshTransport(std::move(control_dir), transport::resolve_ssh_binary());
}

std::expected<stdfs::path, SshError> SshTransport::control_socket_path(
    std::string_view alias) const {
  if (auto ok = transport::validate_ssh_alias(alias); !ok) return std::unexpected(ok.error());
  stdfs::path path = control_dir_ / socket_file_name(alias);
  // Counts bytes of the native path, not characters.
  if (path.native().size() > kMaxControlPathBytes) {
    return std::unexpected(
        SshError{SshError::SocketPathTooLong{ssh::text::lossy_utf8(path.native())}});
  }
  return path;
}

std::expected<std::vector<std::string>, SshError> SshTransport::base_ssh_args(
    std::string_view alias, bool batch) const {
  auto socket = control_socket_path(alias);
  if (!socket) return std::unexpected(socket.error());
  auto control_path = transport::control_path_option(*socket);
  if (!control_path) return std::unexpected(control_path.error());
  std::vector<std::string> options{
      "ControlMaster=auto",     *control_path,           "ControlPersist=600",
      "ServerAliveInterval=10", "ServerAliveCountMax=3", "ConnectTimeout=8",
      "ForwardAgent=no",        "ForwardX11=no",         "ClearAllForwardings=yes",
  };
  if (batch) options.emplace_back("BatchMode=yes");
  std::vector<std::string> args;
  for (auto& option : options) {
    args.emplace_back("-o");
    args.push_back(std::move(option));
  }
  return args;
}

std::expected<CommandOutput, SshError> SshTransport::run_once(std::string_view alias,
                                                              std::string_view wrapped) const {
  auto args = base_ssh_args(alias, true);
  if (!args) return std::unexpected(args.error());
  ChildCommand command{ssh_binary_, std::move(*args), {}};
  // sh -s reads the script from standard input, and -- keeps the alias from being parsed as an
  // option.
  command.args.insert(command.args.end(), {"--", std::string(alias), "sh", "-s"});
  auto output = transport::output_with_deadline(with_search_path(std::move(command)), wrapped,
                                                transport::kScriptTimeoutSecs);
  if (!output) return std::unexpected(output.error());
  // An empty result means the deadline passed; that becomes Disconnected, which to_structured
  // marks retryable.
  if (!*output) {
    spdlog::debug("ssh: script on '{}' timed out", alias);
    return std::unexpected(SshError{SshError::Disconnected{
        std::string(alias),
        fmt::format("remote command timed out after {}s", transport::kScriptTimeoutSecs)}});
  }
  if ((*output)->out_overflowed) {
    return std::unexpected(transport::output_overflow_error(std::string(alias)));
  }
  return std::move(**output);
}

std::expected<CommandOutput, SshError> SshTransport::run_remote(
    std::string_view alias, const std::optional<std::string>& aws_profile,
    std::string_view script) const {
  std::string wrapped = transport::wrap_script(script);
  auto output = run_once(alias, wrapped);
  if (!output) return output;
  if (!output->success()) {
    std::string lower = ssh::text::ascii_lower(ssh::text::lossy_utf8(output->err));
    bool stale = false;
    for (auto marker : kStaleSocketMarkers) stale = stale || ssh::text::contains(lower, marker);
    // Retries once, and only when the socket file was found dead and removed; a live master or a
    // missing file leaves the first result in place.
    if (stale && evict_control_socket(alias)) output = run_once(alias, wrapped);
    if (!output) return output;
  }
  if (output->success()) return output;
  return std::unexpected(transport::classify_ssh_failure(alias, aws_profile, output->exit_code(),
                                                         ssh::text::lossy_utf8(output->err)));
}

bool SshTransport::control_operation(std::string_view alias, std::string_view operation) const {
  auto socket = control_socket_path(alias);
  if (!socket) return false;
  auto control_path = transport::control_path_option(*socket);
  if (!control_path) return false;
  ChildCommand command{ssh_binary_,
                       {"-O", std::string(operation), "-o", "BatchMode=yes", "-o",
                        "ConnectTimeout=3", "-o", *control_path, "--", std::string(alias)},
                       {}};
  auto output = transport::output_with_deadline(with_search_path(std::move(command)), std::nullopt,
                                                kControlTimeoutSecs);
  return output && *output && (*output)->success();
}

bool SshTransport::evict_control_socket(std::string_view alias) const {
  auto socket = control_socket_path(alias);
  if (!socket || !file_exists(*socket)) return false;
  // A master that still answers check is left alone, and returning false stops run_remote from
  // retrying.
  if (control_operation(alias, "check")) return false;
  std::error_code ec;
  // A removal error is ignored, and true is returned anyway.
  stdfs::remove(*socket, ec);
  spdlog::debug("ssh: removed stale control socket {} of '{}'", socket->string(), alias);
  return true;
}

void SshTransport::close_control_master(std::string_view alias) const {
  auto socket = control_socket_path(alias);
  if (!socket) return;
  control_operation(alias, "exit");
  std::error_code ec;
  // The socket file is removed even when exit fails, and errors from either step are ignored.
  if (file_exists(*socket)) stdfs::remove(*socket, ec);
}

namespace ssh::transport {

std::expected<std::string, SshError> control_path_option(const stdfs::path& socket) {
  const std::string& raw = socket.native();
  std::string lossy = text::lossy_utf8(raw);
  // Bytes that are not valid UTF-8 are refused, and the error reports the replaced form.
  if (lossy != raw) return std::unexpected(SshError{SshError::InvalidControlPath{lossy}});
  for (char32_t cp : text::code_points(raw)) {
    // The value goes inside double quotes, so quote, backslash and control characters are refused.
    if (text::is_control(cp) || cp == U'"' || cp == U'\\') {
      return std::unexpected(SshError{SshError::InvalidControlPath{raw}});
    }
  }
  std::string escaped;
  for (char c : raw) {
    escaped += c;
    // ssh expands % tokens in ControlPath, so "/d/a%b" becomes ControlPath="/d/a%%b".
    if (c == '%') escaped += '%';
  }
  return "ControlPath=\"" + escaped + "\"";
}

std::string wrap_script(std::string_view script) {
  // sh -s reads the script itself from stdin, so the group's </dev/null keeps its commands from
  // consuming the rest of the script. The newline before } ends a final comment or an unterminated
  // command.
  return "{ " + std::string(script) + "\n} </dev/null\n";
}

}  // namespace ssh::transport
}  // namespace wexl
