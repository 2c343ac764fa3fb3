# Faults and load: offices that die during a run, a temporary folder that fills up,
# cannot be written or goes away, a settings file that goes bad under the running
# program, two copies at once, and many runs in a row.

set(faults_test_libs vennamor_test_generation vennamor_app vennamor_labels vennamor_common vennamor_resources)

vennamor_add_test(NAME test_faults SOURCES test_faults.cpp LIBS ${faults_test_libs})

# One whole use of the program per process, for the copies that run at once.
add_executable(generate_once tools/generate_once.cpp)
target_link_libraries(generate_once PRIVATE ${faults_test_libs} vennamor_test_generation vennamor_test_support Qt6::Test)
target_include_directories(generate_once PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)

vennamor_add_test(NAME test_faults_office SOURCES test_faults_office.cpp LIBS ${faults_test_libs}
  OFFICE TIMEOUT 900)
add_dependencies(test_faults_office vennamor_lo generate_once)
target_compile_definitions(test_faults_office PRIVATE
  VENNAMOR_GENERATE_ONCE="$<TARGET_FILE:generate_once>")

# Two hundred runs of about four seconds each (twice that on a small machine): a
# test program of its own.
vennamor_add_test(NAME test_load SOURCES test_load.cpp LIBS ${faults_test_libs} OFFICE LONG TIMEOUT 2700)
# Qt Test stops a single test function after five minutes unless told otherwise.
set_property(TEST test_load APPEND PROPERTY ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=2650000")
add_dependencies(test_load vennamor_lo)
