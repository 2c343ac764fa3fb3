# The set-up script's decisions and the Debian package. The package is built once
# (the slowest test, labelled long) into the build folder; the run of its program
# with the real office requires that build.

add_test(NAME test_install_deps
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/test_install_deps.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(test_install_deps PROPERTIES TIMEOUT 300)

add_test(NAME test_manual
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/test_manual.sh ${CMAKE_SOURCE_DIR})

add_test(NAME test_cmdline
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/test_cmdline.sh
          $<TARGET_FILE:vennamor> ${PROJECT_VERSION})
set_tests_properties(test_cmdline PROPERTIES TIMEOUT 300)

set(package_dir ${CMAKE_BINARY_DIR}/package-test)
add_test(NAME test_package_build
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/test_package_build.sh
          ${CMAKE_SOURCE_DIR} ${package_dir} ${PROJECT_VERSION})
set_tests_properties(test_package_build PROPERTIES
  TIMEOUT 1800
  LABELS long
  FIXTURES_SETUP vennamor_package)

add_test(NAME test_package_run
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/test_package_run.sh ${package_dir} ${PROJECT_VERSION})
set_tests_properties(test_package_run PROPERTIES
  TIMEOUT 300
  LABELS "long;office"
  FIXTURES_REQUIRED vennamor_package)

# What the start command builds: the program alone, in a build folder of its own.
add_test(NAME test_build_program
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/test_build_program.sh ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION})
set_tests_properties(test_build_program PROPERTIES
  TIMEOUT 1200
  LABELS long)
