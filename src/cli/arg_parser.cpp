/*
 * Parses a command line against a tree of CommandSpecs, consuming words left to right. Options
 * fill the ArgMatches of the current command; a bare word either enters a subcommand or fills the
 * next positional. Before each descent, check_complete enforces conflicts, required arguments and
 * defaults for the command being left; enter then resets the matches, so only the final command's
 * values survive. Root globals live in a separate ArgMatches that persists across descents. Every
 * outcome other than success (help, version or a usage error) is thrown as a ParseStop, and
 * parse_args turns it into an unexpected value.
 */
#include "cli/arg_parser.h"

#include <algorithm>
#include <optional>

#include "cli/help_text.h"
#include "cli/value_parsers.h"
#include "proto/text.h"

namespace wexl::cli {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// A word the user typed, as a refusal quotes it: escaped and cut, so no bytes of it reach the
// terminal raw and a pasted page does not make the screen a page long.
std::string shown(std::string_view word) { return text::excerpt_for_line(word); }

// A tip spells out a command line to type; it is given only when the word shows as it was typed,
// since an escaped or cut word typed back would be another word.
bool copyable(std::string_view word) { return shown(word) == word; }

// Decides whether the word after a value option may be taken as its value: any word not starting
// with '-', the lone "-", and words like "-5" whose second character is a digit. So `--name
// --other` leaves `--other` in place and reports a missing value.
bool takes_as_value(std::string_view word) {
  if (!starts_with(word, "-") || word == "-") return true;
  return word.size() > 1 && word[1] >= '0' && word[1] <= '9';
}

// Reads one argument list; every way of stopping throws a ParseStop, caught by parse_args.
class Parser {
 public:
  Parser(const CommandSpec& root, std::span<const std::string> args) : args_(args) {
    enter(root);
    // Every global starts false, so contains on out_.globals is true only for globals actually
    // given.
    for (const auto& g : root.globals) out_.globals.set_flag(g.id, false);
  }

  ParsedArgs run() {
    while (pos_ < args_.size()) step(args_[pos_++]);
    finish();
    return std::move(out_);
  }

 private:
  const CommandSpec& cmd() const { return *out_.path.back(); }

  void enter(const CommandSpec& cmd) {
    out_.path.push_back(&cmd);
    // Fresh matches on each descent, while path keeps the whole chain. seen_, the positional index
    // and the word count also restart in the new command.
    out_.matches = ArgMatches();
    for (const auto& arg : cmd.args) {
      if (arg.kind == ArgKind::flag) {
        out_.matches.set_flag(arg.id, false);
      } else {
        out_.matches.declare(arg.id);
      }
    }
    seen_.clear();
    next_positional_ = 0;
    words_in_command_ = 0;
  }

  [[noreturn]] void fail(const std::string& message) const {
    throw ParseStop{ParseStop::Kind::usage_error, render_error(message, usage_line(out_.path))};
  }
  [[noreturn]] void show_help(bool long_form) const {
    throw ParseStop{ParseStop::Kind::help, render_help(out_.path, long_form)};
  }

  bool has_positionals() const {
    return std::any_of(cmd().args.begin(), cmd().args.end(),
                       [](const ArgSpec& a) { return a.kind == ArgKind::positional; });
  }

  [[noreturn]] void unexpected(const std::string& word) const {
    std::string message = "unexpected argument '" + shown(word) + "' found";
    if (starts_with(word, "-") && has_positionals() && copyable(word)) {
      message += "\n\n  tip: to pass '" + word + "' as a value, use '-- " + word + "'";
    }
    fail(message);
  }

  void step(const std::string& word) {
    ++words_in_command_;
    // options_ended_ is never reset. After `--`, every later word is positional, including words
    // starting with '-', and no subcommand can be entered.
    if (!options_ended_ && word == "--") {
      options_ended_ = true;
    } else if (!options_ended_ && starts_with(word, "--")) {
      long_option(word);
    } else if (!options_ended_ && starts_with(word, "-") && word != "-") {
      short_option(word);
    } else if (!cmd().subcommands.empty() && !options_ended_) {
      subcommand(word);
    } else {
      positional(word);
    }
  }

  // The only short options recognised are -h and, for a command with a version, -V. Every other
  // short form is refused as unexpected.
  void short_option(const std::string& word) {
    if (word == "-h") show_help(false);
    if (word == "-V" && cmd().has_version) show_version();
    unexpected(word);
  }

  [[noreturn]] void show_version() const {
    const CommandSpec& c = cmd();
    throw ParseStop{ParseStop::Kind::version, c.name + " " + c.version.value_or("") + "\n"};
  }

  void long_option(const std::string& word) {
    // Splits at the first '=', so `--a=b=c` gives the value "b=c".
    size_t eq = word.find('=');
    std::string name = word.substr(0, eq);
    std::optional<std::string> attached;
    if (eq != std::string::npos) attached = word.substr(eq + 1);

    auto refuse_attached = [&](const std::string& option) {
      if (attached)
        fail("unexpected value '" + shown(*attached) + "' for '" + option +
             "' found; no more were expected");
    };
    if (name == "--help") {
      refuse_attached(name);
      show_help(true);
    }
    if (name == "--version" && cmd().has_version) {
      refuse_attached(name);
      show_version();
    }
    // Globals are looked up on the root at any depth, before the current command's arguments, so a
    // global shadows a local option of the same name. Globals are flags only: they refuse an
    // attached value and are set true.
    for (const auto& g : out_.path.front()->globals) {
      if (g.long_name() != name) continue;
      refuse_attached(g.display());
      if (out_.globals.contains(g.id))
        fail("the argument '" + g.display() + "' cannot be used multiple times");
      out_.globals.set_flag(g.id, true);
      return;
    }
    const ArgSpec* arg = nullptr;
    // The loop keeps the last match, so among arguments sharing a long name, the one declared
    // later wins.
    for (const auto& a : cmd().args) {
      if (a.kind != ArgKind::positional && a.long_name() == name) arg = &a;
    }
    if (!arg) unexpected(word);
    // Giving an option or flag twice is refused even when the argument is marked multiple; only
    // positionals can repeat.
    if (std::find(seen_.begin(), seen_.end(), arg) != seen_.end()) {
      fail("the argument '" + arg->display() + "' cannot be used multiple times");
    }
    seen_.push_back(arg);
    if (arg->kind == ArgKind::flag) {
      refuse_attached(arg->display());
      out_.matches.set_flag(arg->id, true);
      return;
    }
    if (!attached) {
      // A following word that looks like an option is not taken as the value; a negative
      // number is, so that its refusal names the option.
      if (pos_ < args_.size() && takes_as_value(args_[pos_])) {
        attached = args_[pos_++];
        ++words_in_command_;
      } else {
        std::string message =
            "a value is required for '" + arg->display() + "' but none was supplied";
        if (pos_ < args_.size() && copyable(args_[pos_])) {
          message += "\n\n  tip: to pass '" + args_[pos_] + "' as the value, use '" + name + "=" +
                     args_[pos_] + "'";
        }
        fail(message);
      }
    }
    store(*arg, *attached);
  }

  void store(const ArgSpec& arg, const std::string& text) {
    auto value = parse_value(arg, text);
    if (!value) fail(value.error());
    out_.matches.add(arg.id, std::move(*value));
  }

  void subcommand(const std::string& word) {
    // The word "help" is intercepted before lookup, so it can never reach a subcommand of that
    // name.
    if (word == "help") help_subcommand();
    const CommandSpec* sub = cmd().find_subcommand(word);
    if (!sub) fail("unrecognized subcommand '" + shown(word) + "'");
    // The parent is checked before descending, so its required arguments and conflicts are
    // enforced even though its matches are discarded.
    check_complete();
    enter(*sub);
  }

  // "help [COMMAND]...": the long help of the named command, below the current one.
  [[noreturn]] void help_subcommand() {
    std::vector<const CommandSpec*> target = out_.path;
    auto help_usage = command_name(out_.path) + " help [COMMAND]...";
    // `--json` is skipped and any other option is an error. Each word descends one level, so `help
    // account ls` shows the long help of `account ls`.
    while (pos_ < args_.size()) {
      const std::string& word = args_[pos_++];
      if (word == "--json") continue;
      if (starts_with(word, "-")) {
        throw ParseStop{
            ParseStop::Kind::usage_error,
            render_error("unexpected argument '" + shown(word) + "' found", help_usage)};
      }
      const CommandSpec* sub = target.back()->find_subcommand(word);
      // A final `help` under a command with subcommands shows the help of the help subcommand
      // itself.
      if (!sub && word == "help" && !target.back()->subcommands.empty() && pos_ == args_.size()) {
        throw ParseStop{ParseStop::Kind::help, render_help_subcommand_help(target)};
      }
      if (!sub) {
        throw ParseStop{ParseStop::Kind::usage_error,
                        render_error("unrecognized subcommand '" + shown(word) + "'", help_usage)};
      }
      target.push_back(sub);
    }
    throw ParseStop{ParseStop::Kind::help, render_help(target, true)};
  }

  void positional(const std::string& word) {
    std::vector<const ArgSpec*> positionals;
    for (const auto& a : cmd().args) {
      if (a.kind == ArgKind::positional) positionals.push_back(&a);
    }
    if (next_positional_ >= positionals.size()) unexpected(word);
    const ArgSpec& arg = *positionals[next_positional_];
    // A multiple positional stays current and absorbs every later word, but it is recorded in
    // seen_ only once.
    if (std::find(seen_.begin(), seen_.end(), &arg) == seen_.end()) seen_.push_back(&arg);
    if (!arg.multiple) ++next_positional_;
    store(arg, word);
  }

  // Exclusions, then required arguments, then defaults, for the command being left.
  void check_complete() {
    for (const ArgSpec* arg : seen_) {
      for (const ArgSpec* other : seen_) {
        if (other == arg) break;  // report the later of the two against the earlier
        // A conflict declared on either side counts. Example: if `a` lists `b` and the user gives
        // `b` then `a`, the message is "'a' cannot be used with 'b'".
        bool excluded = std::find(arg->conflicts.begin(), arg->conflicts.end(), other->id) !=
                            arg->conflicts.end() ||
                        std::find(other->conflicts.begin(), other->conflicts.end(), arg->id) !=
                            other->conflicts.end();
        if (excluded)
          fail("the argument '" + arg->display() + "' cannot be used with '" + other->display() +
               "'");
      }
    }
    std::vector<std::string> missing;
    for (const auto& arg : cmd().args) {
      // Required means given by the user. Defaults are stored only after this check, so a default
      // never satisfies a required argument.
      if (arg.required && std::find(seen_.begin(), seen_.end(), &arg) == seen_.end()) {
        missing.push_back(arg.display());
      }
    }
    if (!missing.empty()) {
      std::string message = missing.size() == 1
                                ? "the following required argument was not provided:"
                                : "the following required arguments were not provided:";
      for (const auto& m : missing) message += "\n  " + m;
      fail(message);
    }
    for (const auto& arg : cmd().args) {
      if (arg.default_value && std::find(seen_.begin(), seen_.end(), &arg) == seen_.end()) {
        // Defaults go through parse_value like typed input, so a default that fails to parse is
        // reported as a usage error.
        store(arg, *arg.default_value);
      }
    }
  }

  void finish() {
    if (cmd().subcommand_required) {
      // A group given nothing at all shows its help; given only options, it is told what is
      // missing.
      if (words_in_command_ == 0) {
        // words_in_command_ counts every word since entering the group, option values included.
        // The group's short help is returned as a usage error, not as a help stop.
        throw ParseStop{ParseStop::Kind::usage_error, render_help(out_.path, false)};
      }
      fail("a subcommand is required but one was not provided");
    }
    // Checks the final command; each parent was already checked on the way down by subcommand().
    check_complete();
  }

  std::span<const std::string> args_;
  size_t pos_ = 0;
  bool options_ended_ = false;
  ParsedArgs out_;
  std::vector<const ArgSpec*> seen_;  // arguments of the current command, in the order given
  size_t next_positional_ = 0;
  size_t words_in_command_ = 0;
};

}  // namespace

std::expected<ParsedArgs, ParseStop> parse_args(const CommandSpec& root,
                                                std::span<const std::string> args) {
  try {
    // A new Parser is built for each call, so no state carries over between parses.
    return Parser(root, args).run();
  } catch (ParseStop& stop) {
    return std::unexpected(std::move(stop));
  }
}

}  // namespace wexl::cli
