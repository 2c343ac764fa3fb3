set(preview_test_libs vennamor_preview vennamor_common vennamor_resources)

vennamor_add_test(NAME test_picturebox SOURCES test_picturebox.cpp LIBS vennamor_common)
vennamor_add_test(NAME test_zoom SOURCES test_zoom.cpp preview_fixture.h LIBS ${preview_test_libs})
vennamor_add_test(NAME test_scrolling SOURCES test_scrolling.cpp preview_fixture.h LIBS ${preview_test_libs})
vennamor_add_test(NAME test_form2 SOURCES test_form2.cpp preview_fixture.h LIBS ${preview_test_libs})
vennamor_add_test(NAME test_saving SOURCES test_saving.cpp preview_fixture.h LIBS ${preview_test_libs})
vennamor_add_test(NAME test_pageview SOURCES test_pageview.cpp LIBS vennamor_preview vennamor_common)
