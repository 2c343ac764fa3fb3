vennamor_add_test(NAME test_settings SOURCES test_settings.cpp LIBS vennamor_app)
vennamor_add_test(NAME test_form1 SOURCES test_form1.cpp LIBS vennamor_app)
vennamor_add_test(NAME test_qt_translations SOURCES test_qt_translations.cpp LIBS vennamor_app)
