# Installs the whole build into a temporary prefix and starts the installed program,
# so the program and its office module must be built before this runs.
add_test(NAME test_install
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install/test_install.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
set_tests_properties(test_install PROPERTIES
  TIMEOUT 300
  RESOURCE_LOCK office
  LABELS office
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VENNAMOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
