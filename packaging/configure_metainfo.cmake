# cmake -DINPUT=... -DOUTPUT=... -DSCREENSHOT_DIR=<dir> -D<variables>... -P configure_metainfo.cmake
# Fills in the AppStream template; the screenshots' widths and heights come
# from the PNG headers (bytes 16-23, big-endian) of main-window.png (English)
# and main-window-ja.png (Japanese).
function(png_size file prefix)
  file(READ "${file}" header LIMIT 24 HEX)
  if(NOT header MATCHES "^89504e470d0a1a0a")
    message(FATAL_ERROR "${file} is not a PNG file")
  endif()
  string(SUBSTRING "${header}" 32 8 width_hex)
  string(SUBSTRING "${header}" 40 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  set(${prefix}_WIDTH ${width} PARENT_SCOPE)
  set(${prefix}_HEIGHT ${height} PARENT_SCOPE)
endfunction()
png_size("${SCREENSHOT_DIR}/main-window.png" FIRMCAST_SCREENSHOT)
png_size("${SCREENSHOT_DIR}/main-window-ja.png" FIRMCAST_SCREENSHOT_JA)
configure_file("${INPUT}" "${OUTPUT}" @ONLY)
