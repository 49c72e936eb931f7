# Writes quillora_automation.h from QUILLORALib.xml: one C enum for each QUILLORALib.Enum.<NAME>
# annotation of interface QUILLORALib.TypeLibrary ("Name=value" pairs in order), and the file's
# whole text as quillora_lib_xml, which "-RegServer" installs and introspection answers from.
#   cmake -DXML=QUILLORALib.xml -DOUT=quillora_automation.h -P generate_header.cmake
file(READ "${XML}" xml)
string(REGEX MATCHALL "name=\"QUILLORALib\\.Enum\\.[A-Za-z_0-9]+\" value=\"[^\"]*\"" annotations "${xml}")
set(text "/* quillora_automation.h: written at build time from QUILLORALib.xml; do not edit. */\n")
string(APPEND text "#ifndef QUILLORA_AUTOMATION_H\n#define QUILLORA_AUTOMATION_H\n\n")
foreach(annotation ${annotations})
  string(REGEX REPLACE "name=\"QUILLORALib\\.Enum\\.([A-Za-z_0-9]+)\" value=\"([^\"]*)\"" "\\1" name "${annotation}")
  string(REGEX REPLACE "name=\"QUILLORALib\\.Enum\\.([A-Za-z_0-9]+)\" value=\"([^\"]*)\"" "\\2" pairs "${annotation}")
  string(REPLACE " " ";" pairs "${pairs}")
  string(APPEND text "typedef enum {\n")
  foreach(pair ${pairs})
    string(REPLACE "=" " = " pair "${pair}")
    string(APPEND text "  ${pair},\n")
  endforeach()
  string(APPEND text "} ${name};\n\n")
endforeach()
string(APPEND text "static const char quillora_lib_xml[] = R\"QUILLORALIB(${xml})QUILLORALIB\";\n\n#endif\n")
file(WRITE "${OUT}.new" "${text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
