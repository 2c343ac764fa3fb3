set(preview_test_libs vennamor_preview vennamor_common vennamor_resources)

vennamor_add_test(NAME test_picturebox SOURCES test_picturebox.cpp LIBS vennamor_widgets vennamor_common)
vennamor_add_test(NAME test_zoom SOURCES test_zoom.cpp preview_fixture.h LIBS ${preview_test_libs})
vennamor_add_test(NAME test_scrolling SOURCES test_scrolling.cpp preview_fixture.h LIBS ${preview_test_libs})
vennamor_add_test(NAME test_preview_window SOURCES test_preview_window.cpp preview_fixture.h LIBS ${preview_test_libs})
vennamor_add_test(NAME test_saving SOURCES test_saving.cpp preview_fixture.h LIBS ${preview_test_libs})
vennamor_add_test(NAME test_pageview SOURCES test_pageview.cpp LIBS vennamor_preview vennamor_common)
vennamor_add_test(NAME test_fitscreen SOURCES test_fitscreen.cpp LIBS vennamor_preview vennamor_common)

# Both windows on a real X display of the test's own, one case a display: a dark
# colour scheme; 1366 x 768 at 125 %; the page at 200 % and 150 % with the real office.
add_executable(test_look test_look.cpp preview_fixture.h)
target_link_libraries(test_look PRIVATE vennamor_test_generation vennamor_app vennamor_labels
  ${preview_test_libs} vennamor_test_support Qt6::Test)
target_include_directories(test_look PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
add_dependencies(test_look vennamor_lo)
foreach(look_case
    "dark|darkPalette|1280x1024|1"
    "small|smallScreen|1366x768|1.25"
    "hidpi200|sharpPage|2560x2048|2"
    "hidpi150|sharpPage|1920x1536|1.5")
  string(REPLACE "|" ";" look_case "${look_case}")
  list(GET look_case 0 look_name)
  list(GET look_case 1 look_function)
  list(GET look_case 2 look_screen)
  list(GET look_case 3 look_scale)
  add_test(NAME test_look_${look_name}
    COMMAND ${vennamor_own_display} --screen ${look_screen}x24 --
      env QT_SCALE_FACTOR=${look_scale} QT_ENABLE_HIGHDPI_SCALING=1 $<TARGET_FILE:test_look> ${look_function})
  set_tests_properties(test_look_${look_name} PROPERTIES
    TIMEOUT 300
    LABELS "display"
    ENVIRONMENT "VENNAMOR_SPARE_OFFICES=0;VENNAMOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endforeach()
set_tests_properties(test_look_hidpi200 test_look_hidpi150 PROPERTIES LABELS "office;display")
