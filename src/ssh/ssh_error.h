#pragma once
// SshError: why a remote command, a control connection or a connector command failed. It turns
// into the wire's StructuredError with to_structured().

#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include "proto/error.h"

namespace wexl {

struct SshError {
  struct SsoExpired {
    std::string profile;
  };
  struct Disconnected {
    std::string host;
    std::string detail;
  };
  struct CommandFailed {
    std::string host;
    std::optional<int> code;
    std::string detail;
  };
  struct Io {
    std::error_code error;
  };
  struct SocketPathTooLong {
    std::string path;
  };
  struct InvalidControlPath {
    std::string path;
  };
  struct InvalidAlias {
    std::string alias;
  };
  using Value = std::variant<SsoExpired, Disconnected, CommandFailed, Io, SocketPathTooLong,
                             InvalidControlPath, InvalidAlias>;

  Value value;

  template <class T>
  const T* as() const {
    return std::get_if<T>(&value);
  }

  // The message people see ("remote command on 'h' failed (exit Some(7)): boom").
  std::string message() const;
  // The variant and its named fields, for logs.
  std::string debug() const;
  StructuredError to_structured() const;
};

SshError command_failed(std::string host, std::optional<int> code, std::string detail);
SshError io_error(std::error_code error);
SshError errno_error(int err);

// The largest control socket path the transport accepts, in bytes.
inline constexpr size_t kMaxControlPathBytes = 100;

}  // namespace wexl
