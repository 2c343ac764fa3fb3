# Printing and the PDF: a print system of the tests' own (a private cupsd with PDF
# printers) and a socket that does not answer as one, the printed pages as pixels,
# and the preview's printing against them, with a stand-in for the office and with
# the real one.

find_package(Cups REQUIRED)
add_library(vennamor_test_printing STATIC
  support/PrivateCups.h support/PrivateCups.cpp
  support/PageRaster.h support/PageRaster.cpp
  support/MuteCups.h support/MuteCups.cpp)
target_link_libraries(vennamor_test_printing PUBLIC vennamor_test_support Cups::Cups)

vennamor_add_test(NAME test_printing SOURCES test_printing.cpp preview_fixture.h page_menu.h
  LIBS vennamor_test_printing ${preview_test_libs})

vennamor_add_test(NAME test_print_office SOURCES test_print_office.cpp
  LIBS vennamor_test_printing vennamor_app vennamor_labels vennamor_common vennamor_resources OFFICE TIMEOUT 900)
add_dependencies(test_print_office vennamor_lo)
