# Writes the C++ source of the program's embedded resources.
#   cmake -DMANIFEST=<list> -DOUTPUT=<source> -P embed_resources.cmake
# Each line of the list is "<type>|<name or number>|<file>|<target>". A line whose name is "*"
# names a list file written at build time instead, whose lines "<name or number>|<file>" are
# resources of that type (a generator that writes one file per language, for example).
file(STRINGS "${MANIFEST}" manifest_entries)
set(entries "")
foreach(entry IN LISTS manifest_entries)
  string(REPLACE "|" ";" fields "${entry}")
  list(LENGTH fields field_count)
  if(field_count LESS 3)
    continue()
  endif()
  list(GET fields 1 name)
  if(NOT name STREQUAL "*")
    list(APPEND entries "${entry}")
    continue()
  endif()
  list(GET fields 0 type)
  list(GET fields 2 path)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "resources ${type}: list ${path} is missing")
  endif()
  file(STRINGS "${path}" listed)
  foreach(item IN LISTS listed)
    if(NOT item MATCHES "^[^|]+[|][^|]+$")
      message(FATAL_ERROR "resources ${type}: bad line \"${item}\" in ${path}")
    endif()
    list(APPEND entries "${type}|${item}")
  endforeach()
endforeach()
set(body "")
set(table "")
set(n 0)
foreach(entry IN LISTS entries)
  if(entry STREQUAL "")
    continue()
  endif()
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 type)
  list(GET fields 1 name)
  list(GET fields 2 path)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "resource ${type} ${name}: file ${path} is missing")
  endif()
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  if(size EQUAL 0)
    set(bytes "0")
  else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
  endif()
  string(APPEND body "const unsigned char r${n}[] = {\n    ${bytes}};\n")
  if(name MATCHES "^[0-9]+$")
    string(APPEND table "    {\"${type}\", nullptr, ${name}, r${n}, ${size}},\n")
  else()
    string(APPEND table "    {\"${type}\", \"${name}\", -1, r${n}, ${size}},\n")
  endif()
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUTPUT}.new"
"// Generated from the registered resources; do not edit.
#include \"app/foundation/resources.h\"

namespace {
${body}}  // namespace

extern \"C\" const ProgramResource quillora_builtin_resources[] = {
${table}    {nullptr, nullptr, -1, nullptr, 0}};
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
