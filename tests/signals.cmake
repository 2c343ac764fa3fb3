# The real program ended by a signal or by the loss of its display, on an X server
# the test starts itself, with its real offices.
vennamor_add_test(NAME test_signals_office SOURCES test_signals_office.cpp OFFICE TIMEOUT 900)
add_dependencies(test_signals_office vennamor vennamor_lo)
target_compile_definitions(test_signals_office PRIVATE VENNAMOR_PROGRAM="$<TARGET_FILE:vennamor>")
set_tests_properties(test_signals_office PROPERTIES LABELS "office;display")
