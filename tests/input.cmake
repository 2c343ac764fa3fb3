# The wheel, the keys and the focus on a real X display: the test's command starts a
# display of its own (xvfb-run ends it by its pid) and the test drives it with real
# input from the X server.
add_executable(test_input_display test_input_display.cpp preview_fixture.h)
target_link_libraries(test_input_display PRIVATE vennamor_app vennamor_preview vennamor_common vennamor_resources
  vennamor_test_support Qt6::Test)
target_include_directories(test_input_display PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
add_test(NAME test_input_display
  COMMAND env -u WAYLAND_DISPLAY /usr/bin/xvfb-run -a -s "-screen 0 1280x1024x24"
    $<TARGET_FILE:test_input_display>)
set_tests_properties(test_input_display PROPERTIES
  TIMEOUT 300
  LABELS display
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;VENNAMOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
