// The commands that run inside the command-line process without the daemon: the built-in agent
// guide (`skill`) and the latency benchmark (`bench`).
#include "cli/command_families.h"

namespace wexl::cli {

// Neither leaf takes arguments, so both builders ignore the matches and return a fixed command.
std::vector<CommandSpec> skill_subcommands() {
  return {
      leaf("show", "Print the embedded `SKILL.md` guide", {},
           [](ArgMatches&) -> Commands { return SkillCommand{SkillShow{}}; }),
      leaf("install", "Install `SKILL.md` to `~/.agents/skills/wexl/SKILL.md`", {},
           [](ArgMatches&) -> Commands { return SkillCommand{SkillInstall{}}; }),
  };
}

// `--samples` defaults to the text "60", parsed as a count. `--ssh_host` has no default.
CommandSpec bench_command() {
  return leaf("bench",
              "Run reproducible Rule 04 latency benchmarks (`<=300ms` launch, `<=50ms` switch, "
              "`<=17ms` echo)",
              {
                  option("ssh_host",
                         "Optional SSH host alias to benchmark cold/reused `ControlMaster` vs "
                         "`/usr/bin/ssh`"),
                  option("samples", "Number of samples per benchmark metric")
                      .of(ValueType::count)
                      .defaults_to("60"),
              },
              [](ArgMatches& m) -> Commands {
                // Because of that default, required<uint64_t> finds a value even when `--samples`
                // is omitted; opt_text gives an empty optional when no host is named.
                return BenchCommand{
                    .ssh_host = m.opt_text("ssh_host"),
                    .samples = m.required<uint64_t>("samples"),
                };
              });
}

}  // namespace wexl::cli
