set(labels_test_libs vennamor_labels vennamor_common vennamor_resources)

vennamor_add_test(NAME test_snapshot SOURCES test_snapshot.cpp LIBS ${labels_test_libs} OFFICE)
add_dependencies(test_snapshot vennamor_lo)

vennamor_add_test(NAME test_generation SOURCES test_generation.cpp
  LIBS vennamor_test_generation vennamor_app ${labels_test_libs})

vennamor_add_test(NAME test_endtoend SOURCES test_endtoend.cpp LIBS vennamor_app ${labels_test_libs} OFFICE TIMEOUT 600)
add_dependencies(test_endtoend vennamor_lo)

vennamor_add_test(NAME test_values_office SOURCES test_values_office.cpp
  LIBS vennamor_test_generation vennamor_app ${labels_test_libs} OFFICE TIMEOUT 600)
add_dependencies(test_values_office vennamor_lo)

vennamor_add_test(NAME test_fit_office SOURCES test_fit_office.cpp
  LIBS vennamor_test_generation vennamor_app ${labels_test_libs} OFFICE LONG TIMEOUT 900)
add_dependencies(test_fit_office vennamor_lo)
