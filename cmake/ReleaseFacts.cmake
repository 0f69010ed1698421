# The release as the Debian source package states it (debian/changelog's
# newest entry, debian/control's Homepage), and the day every date of the
# build comes from.

# firmcast_read_release(<debian dir> <prefix>): sets <prefix>_VERSION (the
# newest entry's version), <prefix>_TIMESTAMP (its date, seconds since the
# epoch) and <prefix>_HOMEPAGE (the source package's Homepage).
function(firmcast_read_release debian prefix)
  file(STRINGS ${debian}/changelog heading LIMIT_COUNT 1)
  if(NOT heading MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([^)]+)\\) ")
    message(FATAL_ERROR "${debian}/changelog: the first line is no entry's heading: ${heading}")
  endif()
  set(version ${CMAKE_MATCH_1})
  # The entry's trailer: " -- NAME <ADDRESS>  Tue, 15 Dec 2026 12:00:00 +0000".
  file(STRINGS ${debian}/changelog trailers REGEX "^ -- ")
  list(GET trailers 0 trailer)
  if(NOT trailer MATCHES ">  (.+)$")
    message(FATAL_ERROR "${debian}/changelog: the newest entry's trailer has no date: ${trailer}")
  endif()
  execute_process(COMMAND date -u -d "${CMAKE_MATCH_1}" +%s
                  OUTPUT_VARIABLE timestamp OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed OR NOT timestamp MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${debian}/changelog: the newest entry's date cannot be read: ${CMAKE_MATCH_1}")
  endif()
  file(STRINGS ${debian}/control homepage REGEX "^Homepage: " LIMIT_COUNT 1)
  string(REGEX REPLACE "^Homepage: *" "" homepage "${homepage}")
  set(${prefix}_VERSION ${version} PARENT_SCOPE)
  set(${prefix}_TIMESTAMP ${timestamp} PARENT_SCOPE)
  set(${prefix}_HOMEPAGE ${homepage} PARENT_SCOPE)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${debian}/changelog ${debian}/control)
endfunction()

# firmcast_release_day(<variable>): the day (YYYY-MM-DD, UTC) of
# SOURCE_DATE_EPOCH when the environment gives it, else of
# FIRMCAST_RELEASE_TIMESTAMP (firmcast_read_release).
function(firmcast_release_day variable)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
    if(NOT epoch MATCHES "^[0-9]+$")
      message(FATAL_ERROR "SOURCE_DATE_EPOCH is no number of seconds: ${epoch}")
    endif()
  else()
    set(epoch ${FIRMCAST_RELEASE_TIMESTAMP})
  endif()
  execute_process(COMMAND date -u -d @${epoch} +%Y-%m-%d
                  OUTPUT_VARIABLE day OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${variable} ${day} PARENT_SCOPE)
endfunction()
