# Clicks, keys and a window manager's close that arrive during a run, through a real
# X server on a virtual display of the test's own, with the real office.
add_executable(test_run_input test_run_input.cpp)
target_link_libraries(test_run_input PRIVATE vennamor_test_generation vennamor_app vennamor_labels
  vennamor_common vennamor_resources vennamor_test_support Qt6::Test)
target_include_directories(test_run_input PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(test_run_input PRIVATE VENNAMOR_DISPLAY_SHOT="$<TARGET_FILE:vennamor_display_shot>")
add_dependencies(test_run_input vennamor_lo vennamor_display_shot)
add_test(NAME test_run_input
  COMMAND ${vennamor_own_display} -- $<TARGET_FILE:test_run_input>)
set_tests_properties(test_run_input PROPERTIES
  TIMEOUT 600
  LABELS "office;display"
  ENVIRONMENT "VENNAMOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
