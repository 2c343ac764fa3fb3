# The program on a real (virtual) X display, driven with real mouse and keyboard
# events, and its screenshots checked, with the real office. The installed program
# is driven, as a user gets it.

find_package(X11 REQUIRED)
add_executable(vennamor_display_shot display/display_shot.cpp support/ShotChecks.h support/ShotChecks.cpp)
target_include_directories(vennamor_display_shot PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(vennamor_display_shot PRIVATE Qt6::Gui X11::X11)
add_dependencies(vennamor_display_shot vennamor vennamor_lo)

add_test(NAME test_display
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/display/display_test.sh
    --shot $<TARGET_FILE:vennamor_display_shot>
    --source ${CMAKE_SOURCE_DIR}
    --install ${CMAKE_BINARY_DIR})
set_tests_properties(test_display PROPERTIES
  TIMEOUT 600
  LABELS "office;display")
# cmake --install writes the build folder's install_manifest.txt, which
# test_install keeps and uninstalls from: one install of the build at a time.
set_tests_properties(test_display PROPERTIES RESOURCE_LOCK install_manifest)
# The display tests' launcher itself: displays started at once never collide, and
# nothing of the caller's desktop reaches what runs on them.
add_test(NAME test_own_display
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/display/own_display_test.sh $<TARGET_FILE:vennamor_display_shot>)
set_tests_properties(test_own_display PROPERTIES
  TIMEOUT 120
  LABELS display)
