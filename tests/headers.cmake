# The office module built once more, alone, in a configuration of its own with strict
# warnings: the UNO headers it includes (the SDK's and those cppumaker generates) are
# third-party code and must show none of their warnings there, and the module's own
# code none either.
add_test(NAME test_uno_headers
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/headers/check_uno_headers.sh
          ${CMAKE_SOURCE_DIR} ${LO_INCLUDE_DIR})
set_tests_properties(test_uno_headers PROPERTIES TIMEOUT 600)
