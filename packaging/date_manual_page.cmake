# cmake -DINPUT=<page> -DOUTPUT=<page> -DDATE=YYYY-MM-DD -P date_manual_page.cmake
# Writes the manual page with DATE as the date of its .TH line (its third
# field), the rest unchanged.
file(READ "${INPUT}" page)
set(page "\n${page}")
string(REGEX REPLACE "\n(\\.TH +[^ \n]+ +[^ \n]+ +)\"[^\"\n]*\"" "\n\\1\"${DATE}\"" dated "${page}")
if(dated STREQUAL page AND NOT page MATCHES "\n\\.TH +[^ \n]+ +[^ \n]+ +\"${DATE}\"")
  message(FATAL_ERROR "${INPUT}: no .TH line with a quoted date")
endif()
string(SUBSTRING "${dated}" 1 -1 dated)
file(WRITE "${OUTPUT}" "${dated}")
