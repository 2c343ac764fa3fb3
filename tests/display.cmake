# The program on a real (virtual) X display, driven with real mouse and keyboard
# events, and its screenshots checked. It starts the real office, so it takes the
# office lock like the other office tests.

find_package(X11 REQUIRED)
add_executable(vennamor_display_shot display/display_shot.cpp)
target_link_libraries(vennamor_display_shot PRIVATE Qt6::Gui X11::X11)

if(TARGET vennamor AND TARGET vennamor_lo)
  add_dependencies(vennamor_display_shot vennamor vennamor_lo)
  # Once the install rules exist the installed program is driven, as a user gets it.
  if(EXISTS ${CMAKE_SOURCE_DIR}/packaging/CMakeLists.txt)
    set(display_program --install ${CMAKE_BINARY_DIR})
  else()
    set(display_program --program $<TARGET_FILE:vennamor>)
  endif()
  add_test(NAME test_display
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/display/display_test.sh
      --shot $<TARGET_FILE:vennamor_display_shot>
      --source ${CMAKE_SOURCE_DIR}
      ${display_program})
  set_tests_properties(test_display PROPERTIES
    TIMEOUT 600
    RESOURCE_LOCK office
    LABELS "office;display")
endif()
