# cmake -DOUTPUT=<file.cpp> -DINPUTS="name1=path1|name2=path2" -P EmbedFiles.cmake
# Writes a C++ source holding each input file's bytes as an array
# `extern const unsigned char <name>[]` with `extern const std::size_t <name>_size`
# and their SHA-256 in hex digits, `extern const char <name>_sha256[]`.
set(content "// Generated from the files named below; do not edit.\n#include <cstddef>\n\n")
string(REPLACE "|" ";" entries "${INPUTS}")
foreach(entry IN LISTS entries)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n  " bytes "${bytes}")
  get_filename_component(fileName "${path}" NAME)
  string(APPEND content "// ${fileName}\nextern const unsigned char ${name}[] = {\n  ${bytes}\n};\n")
  string(APPEND content "extern const std::size_t ${name}_size = ${size};\n")
  file(SHA256 "${path}" digest)
  string(APPEND content "extern const char ${name}_sha256[] = \"${digest}\";\n\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${content}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
