/*
 * Renders help, usage and error screens from CommandSpec tables. render_help builds the about
 * text, the usage line, a Commands section for groups, and then Arguments and Options rows padded
 * to one shared name width. The long form (--help) differs from the short form (-h) only when the
 * command has a long_about or a word-valued argument. In that case each row's help goes on the
 * next line, indented 10 spaces, with possible values listed one per line. Options gathers the
 * command's own non-positional arguments, the root's globals, and the parser's help and version
 * entries.
 */
#include "cli/help_text.h"

#include <algorithm>

namespace wexl::cli {
namespace {

constexpr size_t kLongIndent = 10;

// One row of the Arguments or Options section.
struct Row {
  std::string name;  // with its leading indent
  std::string help;
  // Rows without an arg use their plain help text in both forms.
  const ArgSpec* arg = nullptr;  // null for the parser's own options
};

// When this is false, -h and --help print the same screen, and the help row does not point to the
// other form.
bool long_form_differs(const CommandSpec& cmd) {
  if (cmd.long_about) return true;
  return std::any_of(cmd.args.begin(), cmd.args.end(),
                     [](const ArgSpec& a) { return a.type == ValueType::word; });
}

std::string join_words(const ArgSpec& arg) {
  std::string out;
  for (const auto& w : arg.words) out += (out.empty() ? "" : ", ") + std::string(w.word);
  return out;
}

// Options get 6 spaces so that a long option lines up with "--help" in "  -h, --help".
std::string arg_column(const ArgSpec& arg) {
  if (arg.kind == ArgKind::positional) return "  " + arg.display();
  return "      " + arg.display();
}

std::string short_help(const ArgSpec& arg) {
  std::string out = arg.help;
  if (arg.default_value) out += " [default: " + *arg.default_value + "]";
  if (arg.type == ValueType::word) out += " [possible values: " + join_words(arg) + "]";
  return out;
}

// Values are padded to the widest word. For example, words "a" and "ccc" give width 3, so the
// lines are "- a:   X" and "- ccc: Y".
std::string long_help(const ArgSpec& arg) {
  std::string pad(kLongIndent, ' ');
  std::string out = pad + arg.help + "\n";
  if (arg.type == ValueType::word) {
    size_t width = 0;
    for (const auto& w : arg.words) width = std::max(width, w.word.size());
    out += "\n" + pad + "Possible values:\n";
    for (const auto& w : arg.words) {
      out += pad + "- " + std::string(w.word) + ":" + std::string(width - w.word.size() + 1, ' ') +
             std::string(w.help) + "\n";
    }
  }
  if (arg.default_value) out += "\n" + pad + "[default: " + *arg.default_value + "]\n";
  return out;
}

// Rows come in a fixed order: the command's own options, the root's globals, help, then version.
std::vector<Row> option_rows(CommandPath path, bool differs, bool long_form) {
  const CommandSpec& cmd = *path.back();
  std::vector<Row> rows;
  for (const auto& arg : cmd.args) {
    if (arg.kind != ArgKind::positional) rows.push_back({arg_column(arg), arg.help, &arg});
  }
  for (const auto& arg : path.front()->globals) rows.push_back({arg_column(arg), arg.help, &arg});
  std::string help = "Print help";
  if (differs) help += long_form ? " (see a summary with '-h')" : " (see more with '--help')";
  rows.push_back({"  -h, --help", help});
  // Only a node with has_version, which in the tree is the root, lists -V.
  if (cmd.has_version) rows.push_back({"  -V, --version", "Print version"});
  return rows;
}

// width must be at least every row's name length, or the size_t subtraction wraps around.
// render_help measures width over both sections to keep this true.
std::string render_rows(const std::vector<Row>& rows, size_t width, bool next_line) {
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    if (next_line) {
      if (i > 0) out += "\n";
      out += row.name + "\n";
      out += row.arg ? long_help(*row.arg) : std::string(kLongIndent, ' ') + row.help + "\n";
    } else {
      std::string help = row.arg ? short_help(*row.arg) : row.help;
      out += row.name + std::string(width - row.name.size() + 2, ' ') + help + "\n";
    }
  }
  return out;
}

std::string commands_section(const CommandSpec& cmd) {
  // The width starts at 4 so that the added "help" line always fits its column.
  size_t width = std::string_view("help").size();
  for (const auto& sub : cmd.subcommands) width = std::max(width, sub.name.size());
  std::string out = "Commands:\n";
  auto line = [&](const std::string& name, std::string_view about) {
    out += "  " + name + std::string(width - name.size() + 2, ' ') + std::string(about) + "\n";
  };
  for (const auto& sub : cmd.subcommands) line(sub.name, sub.about);
  // The parser's own help subcommand is always listed last.
  line("help", kHelpSubcommandAbout);
  return out;
}

}  // namespace

std::string command_name(CommandPath path) {
  std::string out;
  for (const CommandSpec* cmd : path) out += (out.empty() ? "" : " ") + cmd->name;
  return out;
}

// A group's usage ends at <COMMAND> (required) or [COMMAND]; a leaf lists its required
// non-positional arguments first, then every positional.
std::string usage_line(CommandPath path) {
  const CommandSpec& cmd = *path.back();
  std::string out = command_name(path) + " [OPTIONS]";
  if (!cmd.subcommands.empty())
    return out + (cmd.subcommand_required ? " <COMMAND>" : " [COMMAND]");
  for (const auto& arg : cmd.args) {
    if (arg.kind != ArgKind::positional && arg.required) out += " " + arg.display();
  }
  for (const auto& arg : cmd.args) {
    if (arg.kind == ArgKind::positional) out += " " + arg.display();
  }
  return out;
}

std::string render_help(CommandPath path, bool long_form) {
  const CommandSpec& cmd = *path.back();
  bool differs = long_form_differs(cmd);
  // The next-line layout is used only for --help, and only when it would differ from -h.
  bool next_line = long_form && differs;
  std::string about = long_form && cmd.long_about ? *cmd.long_about : cmd.about;
  std::string out = about + "\n\nUsage: " + usage_line(path) + "\n";
  if (!cmd.subcommands.empty()) out += "\n" + commands_section(cmd);

  std::vector<Row> positionals;
  for (const auto& arg : cmd.args) {
    if (arg.kind == ArgKind::positional) positionals.push_back({arg_column(arg), arg.help, &arg});
  }
  std::vector<Row> options = option_rows(path, differs, long_form);
  size_t width = 0;
  // One width across both sections keeps the Arguments and Options help columns aligned.
  for (const auto& rows : {positionals, options}) {
    for (const auto& row : rows) width = std::max(width, row.name.size());
  }
  if (!positionals.empty()) out += "\nArguments:\n" + render_rows(positionals, width, next_line);
  out += "\nOptions:\n" + render_rows(options, width, next_line);
  return out;
}

std::string render_help_subcommand_help(CommandPath parent) {
  return std::string(kHelpSubcommandAbout) + "\n\nUsage: " + command_name(parent) +
         " help [COMMAND]...\n\nArguments:\n  [COMMAND]...  Print help for the subcommand(s)\n";
}

// Used for parse refusals, which parse_command_line gives the root's usage line.
std::string render_error(const std::string& message, const std::string& usage) {
  return "error: " + message + "\n\nUsage: " + usage + "\n\nFor more information, try '--help'.\n";
}

}  // namespace wexl::cli
