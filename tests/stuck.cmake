# Offices that stop answering in the middle of a call, with the real office: the
# call's deadline, and the windows painting while the call waits.
vennamor_add_test(NAME test_stuck_office SOURCES test_stuck_office.cpp
  LIBS vennamor_test_generation vennamor_app vennamor_labels vennamor_common vennamor_resources
  OFFICE TIMEOUT 900)
add_dependencies(test_stuck_office vennamor_lo)
# One office at a time, each started for its use: the test stops the very office
# the program is about to call.
set_property(TEST test_stuck_office APPEND PROPERTY ENVIRONMENT VENNAMOR_SPARE_OFFICES=0)
