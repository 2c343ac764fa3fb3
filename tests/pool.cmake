# The spare offices: the pool over the double, and whole programs with their spares
# against the real office.
vennamor_add_test(NAME test_pool SOURCES test_pool.cpp LIBS vennamor_labels vennamor_common)

# The whole program in a process of its own, ended as a test asks.
add_executable(spare_program tools/spare_program.cpp)
target_link_libraries(spare_program PRIVATE vennamor_test_generation vennamor_app vennamor_labels
  vennamor_common vennamor_resources vennamor_test_support Qt6::Test)
target_include_directories(spare_program PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)

vennamor_add_test(NAME test_spares SOURCES test_spares.cpp LIBS vennamor_common OFFICE TIMEOUT 900)
add_dependencies(test_spares vennamor_lo spare_program vennamor_fake_office)
target_compile_definitions(test_spares PRIVATE VENNAMOR_SPARE_PROGRAM="$<TARGET_FILE:spare_program>"
  VENNAMOR_FAKE_OFFICE="$<TARGET_FILE:vennamor_fake_office>")

# A soak of the whole program under office faults, run by hand (docs/hacking.md).
add_executable(soak tools/soak.cpp)
target_link_libraries(soak PRIVATE vennamor_test_generation vennamor_app vennamor_labels
  vennamor_common vennamor_resources vennamor_test_support Qt6::Test)
target_include_directories(soak PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
add_dependencies(soak vennamor_lo)
