# The fleet mode of zb-firmcast-cli (upgrade --routers): fleet file, child
# processes on one poll() loop, live table, report. No Qt.
add_library(cli_fleet STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fleet_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_supervisor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_command.cpp
)
target_include_directories(cli_fleet PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(cli_fleet PUBLIC texts platform)
