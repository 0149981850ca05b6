// What the fixture rows cannot show of the messages: the indented forms the command line
// prints, the outcome of a response frame, the host text check, and putting a frame line on
// a socket.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "proto/frame_io.h"
#include "proto/rpc_frame.h"

namespace wexl {
namespace {

SessionId sid(const char* text) { return *SessionId::parse(text); }

// The envelope the command line prints, written through the same indented writer.
std::string envelope(const ResponseData& data) {
  // The members go out in a fixed order (schema_version 1, ok true, data, then error as null), and
  // the Pong test below checks that exact text.
  std::string out;
  json::Writer w(out, json::Writer::Layout::indented);
  w.begin_object();
  w.key("schema_version");
  w.unsigned_int(1);
  w.key("ok");
  w.boolean(true);
  w.key("data");
  json::Codec<ResponseData>::write(w, data);
  w.key("error");
  w.null();
  w.end_object();
  return out;
}

TEST(IndentedForms, PongEnvelopeLineByLine) {
  // Pong{77, 1} fills pid 77 and schema_version 1. Each nesting level adds two spaces, so the
  // value's members sit six spaces in.
  EXPECT_EQ(envelope(response_data::Pong{77, 1}),
            "{\n"
            "  \"schema_version\": 1,\n"
            "  \"ok\": true,\n"
            "  \"data\": {\n"
            "    \"type\": \"pong\",\n"
            "    \"value\": {\n"
            "      \"pid\": 77,\n"
            "      \"schema_version\": 1\n"
            "    }\n"
            "  },\n"
            "  \"error\": null\n"
            "}");
}

TEST(IndentedForms, ListsBytesAndOmittedMembers) {
  // An empty list prints as "[]" on one line instead of being opened across lines.
  EXPECT_NE(envelope(response_data::Targets{}).find("\"value\": []\n"), std::string::npos);
  response_data::SessionOutput output{sid("ses_a"), "a\nb", {104, 105}, 2, AttentionState::idle};
  std::string printed = envelope(output);
  // Each byte gets its own line at eight spaces, one level deeper than the "bytes" key, which sits
  // at six inside envelope, data and value.
  EXPECT_NE(printed.find("      \"bytes\": [\n        104,\n        105\n      ],\n"),
            std::string::npos)
      << printed;
  // The newline inside the text is written as the two characters backslash and n, so it never
  // breaks the printed line.
  EXPECT_NE(printed.find("\"text\": \"a\\nb\""), std::string::npos);
  response_data::SessionOutput empty{sid("ses_a"), "", {}, 0, AttentionState::idle};
  // The comma after "[]" shows that more members follow the empty bytes list.
  EXPECT_NE(envelope(empty).find("\"bytes\": [],"), std::string::npos);

  WorkspaceSnapshot snapshot;
  // A default snapshot leaves detected_env_names out entirely rather than printing an empty list.
  EXPECT_EQ(envelope(response_data::Snapshot{snapshot}).find("detected_env_names"),
            std::string::npos);
  snapshot.detected_env_names = {"A", "B"};
  EXPECT_NE(envelope(response_data::Snapshot{snapshot})
                .find("\"detected_env_names\": [\n        \"A\",\n        \"B\"\n      ]"),
            std::string::npos);

  SessionSummary session;
  session.id = sid("ses_a");
  session.target_id = local_host_id();
  std::string with_session = envelope(response_data::Session{session});
  // Optional members that were never set are omitted, not printed as null.
  for (auto absent : {"folder_id", "parent_session_id", "model_account_alias", "tmux_session"}) {
    EXPECT_EQ(with_session.find(absent), std::string::npos) << absent;
  }
  // No "null," may appear. The only null allowed is error's, and it is the last member, so no
  // comma follows it.
  EXPECT_EQ(with_session.find("null,"), std::string::npos);
}

TEST(IndentedForms, ParsedBackAndRewrittenCompactIsTheWireText) {
  ResponseData data =
      response_data::DirEntries{local_host_id(), "/p", {DirEntryInfo{"a", "/p/a", true, false}}};
  // ordered_json keeps member order, so dumping the parsed data compactly must match the wire text
  // byte for byte.
  auto parsed = nlohmann::ordered_json::parse(envelope(data));
  EXPECT_EQ(parsed["data"].dump(), json::to_json(data));
  EXPECT_TRUE(parsed["error"].is_null());
}

TEST(ResponseOutcome, IntoResult) {
  ResponseFrame ok{1, 3, true, response_data::Ack{"x"}, std::nullopt};
  EXPECT_EQ(into_result(ok).value(), ResponseData(response_data::Ack{"x"}));

  StructuredError error = make_error(ErrorCode::not_found, "gone", false);
  ResponseFrame failed{1, 3, false, std::nullopt, error};
  EXPECT_EQ(into_result(failed).error(), error);

  // A frame whose ok flag disagrees with what it carries becomes a retryable io error. Any payload
  // it does carry is ignored.
  ResponseFrame ok_without_data{1, 3, true, std::nullopt, error};
  EXPECT_EQ(into_result(ok_without_data).error(),
            make_error(ErrorCode::io, "daemon returned ok without data", true));
  ResponseFrame failed_without_error{1, 3, false, response_data::Ack{"x"}, std::nullopt};
  EXPECT_EQ(into_result(failed_without_error).error(),
            make_error(ErrorCode::io, "daemon returned error without payload", true));
}

TEST(HostTextCheck, OrderTrimmingAndCharacters) {
  // No error maps to "ok", so each expectation compares a single string.
  auto message = [](const std::optional<StructuredError>& e) {
    return e ? e->message : std::string("ok");
  };
  request::HostConfigure configure{"box"};
  configure.exec_cmd = "sh -s\n";
  EXPECT_EQ(message(check_host_text(configure)),
            "exec_cmd cannot contain NUL or newline characters");
  request::HostAdd add{"box"};
  add.exec_cmd = "sh -s\n";
  // HostAdd accepts this exec_cmd, which HostConfigure rejected above, and also accepts a newline
  // in display_name.
  EXPECT_EQ(message(check_host_text(add)), "ok");
  add.display_name = "\n";
  EXPECT_EQ(message(check_host_text(add)), "ok");
  add.provision_cmd = std::string("up\0", 3);
  EXPECT_EQ(message(check_host_text(add)),
            "provision_cmd cannot contain NUL or newline characters");
  // provision_cmd still holds a NUL, yet default_cwd is the one reported, so default_cwd is
  // checked before provision_cmd.
  add.exec_cmd = "a\rb";
  add.default_cwd = "/a\nb";
  EXPECT_EQ(message(check_host_text(add)), "default_cwd cannot contain NUL or newline characters");
  request::HostConfigure tabs{"box"};
  // Tab, vertical tab and form feed are not among the rejected characters.
  tabs.display_name = "a\tb\x0b\x0c";
  EXPECT_EQ(message(check_host_text(tabs)), "ok");
  auto error = check_host_text(configure);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, ErrorCode::invalid_argument);
  EXPECT_FALSE(error->retryable);
}

TEST(FrameLine, OneLineWhateverTheContent) {
  RequestFrame frame{1, 9, std::nullopt,
                     request::MailSend{std::nullopt, "all", "line one\nline two\r\n", false}};
  std::string line = frame_line(frame);
  EXPECT_EQ(line.back(), '\n');
  // The only newline is the final one: line breaks inside the mail text stay escaped within the
  // JSON line.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  EXPECT_EQ(json::from_json<RequestFrame>(line).value(), frame);
  EXPECT_EQ(request_op(frame.request), "mail_send");
}

struct Pair {
  int fds[2];
  // Writes go to fds[0]; drain reads what arrived at fds[1].
  Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  ~Pair() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  // MSG_DONTWAIT makes drain stop once nothing is queued instead of blocking, so callers send
  // everything first.
  std::string drain() {
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fds[1], buf, sizeof buf, MSG_DONTWAIT)) > 0) got.append(buf, n);
    return got;
  }
};

TEST(SendLine, InterruptedAndPartialSendsDeliverTheLineOnce) {
  Pair pair;
  std::string line = frame_line(EventFrame{0, daemon_event::FocusSession{sid("ses_a")}});
  int calls = 0;
  // Calls 1, 4, 7 and so on fail with EINTR, and the rest send at most five bytes. A 30-byte line
  // would take six sends on calls 2, 3, 5, 6, 8 and 9, so nine calls in all.
  SendFn flaky = [&](int fd, const void* data, size_t size) -> ssize_t {
    ++calls;
    if (calls % 3 == 1) {
      errno = EINTR;
      return -1;
    }
    return send_no_sigpipe(fd, data, std::min<size_t>(size, 5));
  };
  ASSERT_TRUE(send_line(pair.fds[0], line, flaky));
  EXPECT_EQ(pair.drain(), line);
  EXPECT_GT(calls, 10);
}

TEST(SendLine, ZeroAndFailedSendsAreErrors) {
  Pair pair;
  // A send that reports zero bytes is treated as a failure rather than retried.
  SendFn zero = [](int, const void*, size_t) -> ssize_t { return 0; };
  auto result = send_line(pair.fds[0], "x\n", zero);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "failed to write whole buffer");
  EXPECT_EQ(result.error().code, ErrorCode::io);

  ::close(pair.fds[1]);
  pair.fds[1] = ::dup(pair.fds[0]);  // keeps the destructor's close balanced
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ::close(fds[1]);
  // The peer has gone: the send fails with the system's error and raises no SIGPIPE.
  auto gone = send_line(fds[0], "x\n");
  ::close(fds[0]);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code, ErrorCode::io);
}

}  // namespace
}  // namespace wexl
