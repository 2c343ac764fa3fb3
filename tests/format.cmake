# One formatter for the whole tree: the committed .clang-format, with Debian's
# clang-format.
add_test(NAME test_format
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/format/check_format.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(test_format PROPERTIES TIMEOUT 300)
