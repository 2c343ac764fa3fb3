# Office profiles that cannot start an office, and caches that cannot hold one,
# against the real office: the start-up check in a process of its own.
add_executable(start_check tools/start_check.cpp)
target_link_libraries(start_check PRIVATE vennamor_labels vennamor_common vennamor_test_support Qt6::Test)
target_include_directories(start_check PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)

vennamor_add_test(NAME test_profile_office SOURCES test_profile_office.cpp
  LIBS vennamor_labels vennamor_common OFFICE TIMEOUT 900)
add_dependencies(test_profile_office vennamor_lo start_check)
target_compile_definitions(test_profile_office PRIVATE VENNAMOR_START_CHECK="$<TARGET_FILE:start_check>")

# Where a profile lands, and what is refused, without an office: the module's own
# files in a small program that only takes a profile.
set(profile_sources ProfileLock.cpp ProfileLock.h LeftOffices.cpp LeftOffices.h OurProcesses.cpp OurProcesses.h SafeFolder.cpp SafeFolder.h
  FileFacts.cpp FileFacts.h OfficeLog.cpp OfficeLog.h)
list(TRANSFORM profile_sources PREPEND ${CMAKE_SOURCE_DIR}/labels/libreoffice/)
add_executable(take_profile tools/take_profile.cpp ${profile_sources})
target_include_directories(take_profile PRIVATE ${CMAKE_SOURCE_DIR}/labels/libreoffice)
target_link_libraries(take_profile PRIVATE vennamor_common vennamor_posix Qt6::Core)

vennamor_add_test(NAME test_profile_places SOURCES test_profile_places.cpp)
add_dependencies(test_profile_places take_profile)
target_compile_definitions(test_profile_places PRIVATE VENNAMOR_TAKE_PROFILE="$<TARGET_FILE:take_profile>")
