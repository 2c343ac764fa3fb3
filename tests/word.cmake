# The word processor layer: the front with the double, the availability check, and
# the LibreOffice backend against the real office.

# Stand-ins for the office module, each in a folder of its own under its real name.
set(vennamor_test_modules without_entry failing other_version without_version)
foreach(kind ${vennamor_test_modules})
  add_library(vennamor_test_module_${kind} MODULE fixtures/word/module_${kind}.cpp)
  target_include_directories(vennamor_test_module_${kind} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(vennamor_test_module_${kind} PRIVATE Qt6::Core)
  set_target_properties(vennamor_test_module_${kind} PROPERTIES
    OUTPUT_NAME vennamor_lo
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-modules/${kind})
endforeach()

vennamor_add_test(NAME test_wordapplication SOURCES test_wordapplication.cpp
  LIBS vennamor_labels vennamor_common)
foreach(kind ${vennamor_test_modules})
  add_dependencies(test_wordapplication vennamor_test_module_${kind})
endforeach()
target_compile_definitions(test_wordapplication PRIVATE
  VENNAMOR_TEST_MODULES_DIR="${CMAKE_BINARY_DIR}/test-modules")

vennamor_add_test(NAME test_isinstalled SOURCES test_isinstalled.cpp
  LIBS vennamor_labels vennamor_common)
vennamor_add_test(NAME test_userchannel SOURCES test_userchannel.cpp
  LIBS vennamor_labels vennamor_common vennamor_resources)

# An office that only puts something at the office's socket path.
add_executable(vennamor_fake_office fixtures/word/fake_office.cpp)
target_link_libraries(vennamor_fake_office PRIVATE Qt6::Core)

vennamor_add_test(NAME test_libreoffice SOURCES test_libreoffice.cpp
  LIBS vennamor_labels vennamor_common OFFICE TIMEOUT 600)
add_dependencies(test_libreoffice vennamor_lo vennamor_fake_office)
target_compile_definitions(test_libreoffice PRIVATE
  VENNAMOR_FAKE_OFFICE="$<TARGET_FILE:vennamor_fake_office>")

# The loader with its stand-in modules and the module's own start and quit are
# tested one office at a time, as without spares: spares would start offices of a
# module the test is about to replace.
set_property(TEST test_wordapplication test_libreoffice APPEND PROPERTY ENVIRONMENT VENNAMOR_SPARE_OFFICES=0)

# The office with no locale at all, as on a fresh minimal system, and with LC_ALL=C
# over a UTF-8 one: paths with non-ASCII characters must still reach it.
foreach(locale posix lc_all_c)
  if(locale STREQUAL "posix")
    set(locale_env "LANG=;LC_CTYPE=;LC_ALL=")
  else()
    set(locale_env "LANG=C.UTF-8;LC_ALL=C")
  endif()
  add_test(NAME test_libreoffice_${locale} COMMAND test_libreoffice savedDocumentIsWord97ThatOthersRead)
  set_tests_properties(test_libreoffice_${locale} PROPERTIES
    TIMEOUT 300
    LABELS office
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VENNAMOR_SOURCE_DIR=${CMAKE_SOURCE_DIR};VENNAMOR_SPARE_OFFICES=0;${locale_env}")
endforeach()

# The labels left out of a print or a PDF, emptied by the office with what is anchored
# in them.
vennamor_add_test(NAME test_emptylabels_office SOURCES test_emptylabels_office.cpp
  LIBS vennamor_labels vennamor_common OFFICE TIMEOUT 300)
add_dependencies(test_emptylabels_office vennamor_lo)
set_property(TEST test_emptylabels_office APPEND PROPERTY ENVIRONMENT VENNAMOR_SPARE_OFFICES=0)
