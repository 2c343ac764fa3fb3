# The office's guard with a stand-in office: its restarts, and its end with the
# program's, without LibreOffice. The module's own process code, built in.
set(guard_sources ${CMAKE_SOURCE_DIR}/labels/libreoffice/OfficeProcess.cpp)
add_executable(guarded_office tools/guarded_office.cpp ${guard_sources})
target_include_directories(guarded_office PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/labels/libreoffice)
target_link_libraries(guarded_office PRIVATE vennamor_posix Qt6::Core)

vennamor_add_test(NAME test_office_guard SOURCES test_office_guard.cpp ${guard_sources} LIBS vennamor_posix)
target_include_directories(test_office_guard PRIVATE ${CMAKE_SOURCE_DIR}/labels/libreoffice)
add_dependencies(test_office_guard guarded_office)
target_compile_definitions(test_office_guard PRIVATE VENNAMOR_GUARDED_OFFICE="$<TARGET_FILE:guarded_office>")
