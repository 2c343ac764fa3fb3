# The program natively on Wayland, under a compositor the test starts (sway, headless),
# driven with real keys and a real pointer through the compositor, its screenshots
# taken by the compositor, with the real office.

enable_language(C)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT WAYLAND_SCANNER)
  message(FATAL_ERROR "wayland-scanner not found (Debian package libwayland-bin)")
endif()

set(pointer_xml ${CMAKE_CURRENT_SOURCE_DIR}/wayland/virtual-pointer.xml)
set(pointer_gen ${CMAKE_CURRENT_BINARY_DIR}/wayland_gen)
add_custom_command(
  OUTPUT ${pointer_gen}/virtual-pointer-client.h ${pointer_gen}/virtual-pointer-protocol.c
  COMMAND ${CMAKE_COMMAND} -E make_directory ${pointer_gen}
  COMMAND ${WAYLAND_SCANNER} client-header ${pointer_xml} ${pointer_gen}/virtual-pointer-client.h
  COMMAND ${WAYLAND_SCANNER} private-code ${pointer_xml} ${pointer_gen}/virtual-pointer-protocol.c
  DEPENDS ${pointer_xml}
  VERBATIM)
add_executable(vennamor_wayland_pointer wayland/pointer.c ${pointer_gen}/virtual-pointer-protocol.c
  ${pointer_gen}/virtual-pointer-client.h)
target_include_directories(vennamor_wayland_pointer PRIVATE ${pointer_gen})
target_link_libraries(vennamor_wayland_pointer PRIVATE PkgConfig::WAYLAND_CLIENT)

add_executable(vennamor_wayland_shot wayland/wayland_shot.cpp support/ShotChecks.h support/ShotChecks.cpp)
target_include_directories(vennamor_wayland_shot PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(vennamor_wayland_shot PRIVATE Qt6::Gui)

add_test(NAME test_wayland
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wayland/wayland_test.sh
    --program $<TARGET_FILE:vennamor>
    --pointer $<TARGET_FILE:vennamor_wayland_pointer>
    --checks $<TARGET_FILE:vennamor_wayland_shot>
    --shot $<TARGET_FILE:vennamor_display_shot>)
set_tests_properties(test_wayland PROPERTIES
  TIMEOUT 900
  SKIP_RETURN_CODE 77
  LABELS "office;display")
add_dependencies(vennamor_wayland_shot vennamor vennamor_lo vennamor_wayland_pointer vennamor_display_shot)
