# What the single run and the fleet both use: writing to the outputs, the
# error line, the report file, the exit status, a check's plan for people,
# text widths, the signal pipe.
add_library(cli_base STATIC
  ${CMAKE_CURRENT_LIST_DIR}/cli_language.cpp
  ${CMAKE_CURRENT_LIST_DIR}/error_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exit_status.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fd_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plan_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shown_word.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signal_pipe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_width.cpp
)
target_include_directories(cli_base PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(cli_base PUBLIC fleet platform texts)

# The fleet mode of zb-firmcast-cli (upgrade --routers, check --routers):
# the front end of the fleet engine (fleet/): reading the fleet file, the
# host loop with the signals, the live table or the plain lines, the words
# of the engine's own lines. No Qt.
add_library(cli_fleet STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fleet_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_words.cpp
  ${CMAKE_CURRENT_LIST_DIR}/password_rules.cpp
)
target_include_directories(cli_fleet PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(cli_fleet PUBLIC cli_base fleet texts platform)
