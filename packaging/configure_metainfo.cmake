# cmake -DINPUT=... -DOUTPUT=... -DSCREENSHOT=<png> -D<variables>... -P configure_metainfo.cmake
# Fills in the AppStream template; the screenshot's width and height come
# from the PNG's header (bytes 16-23, big-endian).
file(READ "${SCREENSHOT}" header LIMIT 24 HEX)
if(NOT header MATCHES "^89504e470d0a1a0a")
  message(FATAL_ERROR "${SCREENSHOT} is not a PNG file")
endif()
string(SUBSTRING "${header}" 32 8 width_hex)
string(SUBSTRING "${header}" 40 8 height_hex)
math(EXPR FIRMCAST_SCREENSHOT_WIDTH "0x${width_hex}")
math(EXPR FIRMCAST_SCREENSHOT_HEIGHT "0x${height_hex}")
configure_file("${INPUT}" "${OUTPUT}" @ONLY)
