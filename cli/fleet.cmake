# What the single run and the fleet both use: the language of the texts,
# a check's plan for people, the words for a file that cannot be opened or
# read.
add_library(cli_base STATIC
  ${CMAKE_CURRENT_LIST_DIR}/cli_language.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plan_text.cpp
)
target_include_directories(cli_base PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(cli_base PUBLIC fleet platform texts)

# The fleet mode of zb-firmcast-cli (upgrade --routers, check --routers):
# the front end of the fleet engine (fleet/): reading the fleet file, the
# host loop with the signals, the live table or the plain lines, the
# outputs kept as the rollout goes and the event hooks, and the words of
# the outputs that report writes too. No Qt.
add_library(cli_fleet STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fleet_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fleet_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_outputs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_words.cpp
)
target_include_directories(cli_fleet PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(cli_fleet PUBLIC cli_base fleet run device settings texts platform)
