# Writes a C++ source that holds files as constant byte strings, so the executable reads none of
# them from disk. Run with -P and:
#   BASE    the folder the file names are relative to
#   FILES   the file names, separated by "|" (a ";" would split the command's arguments)
#   OUTPUT  the source to write
string(REPLACE "|" ";" files "${FILES}")
set(body "")
set(table "")
set(index 0)
foreach(name IN LISTS files)
  file(READ "${BASE}/${name}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # Each byte a \x escape: an escape is always followed by a quote or another escape, so none
  # swallows the digits of the next byte.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  string(APPEND body "constexpr std::string_view f${index}{\n    \"${escaped}\",\n    ${size}};\n")
  string(APPEND table "    {\"${name}\", f${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(source "// Generated at build time from the files below src/ui/assets/files; not to be edited.
#include \"ui/assets/embedded_files.h\"

namespace wexl::ui::embedded {
namespace {

${body}
constexpr File kFiles[] = {
${table}};

}  // namespace

std::span<const File> files() { return kFiles; }

}  // namespace wexl::ui::embedded
")

# Rewriting an unchanged source would rebuild everything that depends on it.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL source)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${source}")
