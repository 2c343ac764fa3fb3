# The clipboard is the whole display's: another program that owns it, with the real
# office on a virtual X display of the test's own.

find_package(X11 REQUIRED)
# Another client of the display that owns the clipboard in one of several ways.
add_executable(clipboard_owner tools/clipboard_owner.cpp)
target_link_libraries(clipboard_owner PRIVATE X11::X11)

add_executable(test_clipboard_office test_clipboard_office.cpp)
target_link_libraries(test_clipboard_office PRIVATE vennamor_test_generation vennamor_app vennamor_labels
  vennamor_common vennamor_resources vennamor_test_support Qt6::Test)
target_include_directories(test_clipboard_office PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
add_dependencies(test_clipboard_office vennamor_lo clipboard_owner generate_once)
target_compile_definitions(test_clipboard_office PRIVATE
  VENNAMOR_CLIPBOARD_OWNER="$<TARGET_FILE:clipboard_owner>"
  VENNAMOR_GENERATE_ONCE="$<TARGET_FILE:generate_once>")
# An X server of its own, so that no other client of a shared display takes part.
add_test(NAME test_clipboard_office
  COMMAND ${vennamor_own_display} -- $<TARGET_FILE:test_clipboard_office>)
set_tests_properties(test_clipboard_office PROPERTIES
  TIMEOUT 900
  LABELS "office;display"
  ENVIRONMENT "VENNAMOR_SOURCE_DIR=${CMAKE_SOURCE_DIR};VENNAMOR_SPARE_OFFICES=0")
