# What the single run and the fleet both use: writing to the outputs, the
# error line, the report file and its lock, bounded opens of the files a
# user names, the words of a file's line, a check's plan for people, text
# widths, the signal pipe and the fleet's parent/child protocol.
add_library(cli_base STATIC
  ${CMAKE_CURRENT_LIST_DIR}/bounded_open.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli_language.cpp
  ${CMAKE_CURRENT_LIST_DIR}/error_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fd_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_protocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_words.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plan_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shown_word.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signal_pipe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/start_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_width.cpp
)
target_include_directories(cli_base PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(cli_base PUBLIC fleet platform texts)

# The fleet mode of zb-firmcast-cli (upgrade --routers): fleet file, child
# processes on one poll() loop, live table, report. No Qt.
add_library(cli_fleet STATIC
  ${CMAKE_CURRENT_LIST_DIR}/check_fleet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/password_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_supervisor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resume_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rollout_plan.cpp
)
target_include_directories(cli_fleet PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(cli_fleet PUBLIC cli_base texts platform)
