vennamor_add_test(NAME test_settings SOURCES test_settings.cpp LIBS vennamor_app)
vennamor_add_test(NAME test_main_window SOURCES test_main_window.cpp LIBS vennamor_app)
vennamor_add_test(NAME test_qt_translations SOURCES test_qt_translations.cpp LIBS vennamor_app)
