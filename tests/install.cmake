# Installs the whole build into a temporary prefix and starts the installed program,
# so the program and its office module must be built before this runs.
add_test(NAME test_install
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install/test_install.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
set_tests_properties(test_install PROPERTIES
  TIMEOUT 300
  LABELS office
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VENNAMOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
# cmake --install writes the build folder's install_manifest.txt, from which this
# test uninstalls again: another install of the build meanwhile (test_display)
# would put its own files in that list.
set_tests_properties(test_install PROPERTIES RESOURCE_LOCK install_manifest)

# The built program's window and the menu entry, on a virtual X display of the test's
# own; the entry is installed as it stands in the source.
add_test(NAME test_window_class
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install/test_window_class.sh
    $<TARGET_FILE:vennamor> ${CMAKE_SOURCE_DIR}/packaging/example.karvento.Vennamor.desktop)
set_tests_properties(test_window_class PROPERTIES
  TIMEOUT 300
  LABELS "office;display")
