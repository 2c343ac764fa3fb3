# Offices that stop answering in the middle of a call, with the real office: the
# call's deadline, and the windows painting while the call waits.
vennamor_add_test(NAME test_stuck_office SOURCES test_stuck_office.cpp
  LIBS vennamor_test_generation vennamor_app vennamor_labels vennamor_common vennamor_resources
  OFFICE TIMEOUT 900)
add_dependencies(test_stuck_office vennamor_lo)
# One office at a time, each started for its use: the test stops the very office
# the program is about to call.
set_property(TEST test_stuck_office APPEND PROPERTY ENVIRONMENT VENNAMOR_SPARE_OFFICES=0)

# The same program on a virtual X display of its own, for what only a real display
# shows: a click through the X server while a call waits.
add_test(NAME test_stuck_office_x
  COMMAND ${vennamor_own_display} -- $<TARGET_FILE:test_stuck_office> clickWaitsForTheCall)
set_tests_properties(test_stuck_office_x PROPERTIES
  TIMEOUT 300
  LABELS "office;display"
  ENVIRONMENT "VENNAMOR_SOURCE_DIR=${CMAKE_SOURCE_DIR};VENNAMOR_SPARE_OFFICES=0")
vennamor_deadline_tests(test_stuck_office test_stuck_office_x)
