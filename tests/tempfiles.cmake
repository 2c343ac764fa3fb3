# The temporary folder and the files of a run: a private folder nobody can take, a
# TEMP that is not a folder, files planted by another user in a shared folder, and
# what runs that died leave behind.

set(tempfiles_test_libs vennamor_app vennamor_labels vennamor_common vennamor_resources)

# One run in a process of its own that is then closed, or held up and dropped.
add_executable(hold_run tools/hold_run.cpp)
target_link_libraries(hold_run PRIVATE ${tempfiles_test_libs} vennamor_test_generation vennamor_test_support Qt6::Test)
target_include_directories(hold_run PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)

vennamor_add_test(NAME test_tempfiles SOURCES test_tempfiles.cpp LIBS ${tempfiles_test_libs})
add_dependencies(test_tempfiles hold_run)
target_compile_definitions(test_tempfiles PRIVATE VENNAMOR_HOLD_RUN="$<TARGET_FILE:hold_run>")

vennamor_add_test(NAME test_tempfiles_office SOURCES test_tempfiles_office.cpp LIBS ${tempfiles_test_libs}
  OFFICE TIMEOUT 600)
add_dependencies(test_tempfiles_office vennamor_lo hold_run)
target_compile_definitions(test_tempfiles_office PRIVATE VENNAMOR_HOLD_RUN="$<TARGET_FILE:hold_run>")
