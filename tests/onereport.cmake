# One cause, one box, with the real office: unusable temporary folders and a value
# the office is still busy with at the call's deadline.
vennamor_add_test(NAME test_onereport_office SOURCES test_onereport_office.cpp
  LIBS vennamor_test_generation vennamor_app vennamor_labels vennamor_common vennamor_resources
  OFFICE TIMEOUT 600)
add_dependencies(test_onereport_office vennamor_lo)
set_property(TEST test_onereport_office APPEND PROPERTY ENVIRONMENT VENNAMOR_SPARE_OFFICES=0)
vennamor_deadline_tests(test_onereport_office)
