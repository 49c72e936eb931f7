# Resources compiled into liblyn832: the engine finds them by type and name (case-insensitively),
# as it finds its recognition data ("OCR"), decision tables ("CTL") and code tables ("CVT").
#
# lyn832_add_resource(<type> <name> <file> [TARGET <target that makes the file>])
#   registers a file made at build time; engine/data turns the list into an object of the
#   library with the files' bytes included by the assembler (no giant C arrays to compile).
function(lyn832_add_resource type name file)
  cmake_parse_arguments(R "" "TARGET" "" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY LYN832_RESOURCES "${type}|${name}|${file}|${R_TARGET}")
endfunction()
