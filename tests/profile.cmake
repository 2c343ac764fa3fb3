# Office profiles that cannot start an office, and caches that cannot hold one,
# against the real office: the start-up check in a process of its own.
add_executable(start_check tools/start_check.cpp)
target_link_libraries(start_check PRIVATE vennamor_labels vennamor_common vennamor_test_support Qt6::Test)
target_include_directories(start_check PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)

vennamor_add_test(NAME test_profile_office SOURCES test_profile_office.cpp
  LIBS vennamor_labels vennamor_common OFFICE TIMEOUT 900)
add_dependencies(test_profile_office vennamor_lo start_check)
target_compile_definitions(test_profile_office PRIVATE VENNAMOR_START_CHECK="$<TARGET_FILE:start_check>")
