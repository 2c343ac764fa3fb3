# The wheel, the keys and the focus on a real X display: the test's command starts a
# display of its own (ended by its pid with the test) and the test drives it with real
# input from the X server.
add_executable(test_input_display test_input_display.cpp preview_fixture.h)
target_link_libraries(test_input_display PRIVATE vennamor_app vennamor_preview vennamor_common vennamor_resources
  vennamor_test_support Qt6::Test)
target_include_directories(test_input_display PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
add_test(NAME test_input_display
  COMMAND ${vennamor_own_display} -- $<TARGET_FILE:test_input_display>)
set_tests_properties(test_input_display PROPERTIES
  TIMEOUT 300
  LABELS display
  ENVIRONMENT "VENNAMOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
