# What a screen reader is told, read from the real AT-SPI tree of the running
# program (with its office), on a display and buses the test starts itself.
add_test(NAME test_atspi
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/atspi/atspi_test.sh $<TARGET_FILE:vennamor>)
set_tests_properties(test_atspi PROPERTIES
  TIMEOUT 300
  LABELS "office;display")
