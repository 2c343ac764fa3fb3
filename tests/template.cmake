# The label template and the program's artwork. The template test starts the real
# office to read and print the template; the artwork test needs no office, so it
# runs beside the others.
find_package(Qt6 REQUIRED COMPONENTS Xml)
vennamor_add_test(NAME test_template SOURCES test_template.cpp
  LIBS vennamor_labels vennamor_resources Qt6::Xml OFFICE)
# The replacements of a run go through the program's own office module.
add_dependencies(test_template vennamor_lo)

vennamor_add_test(NAME test_artwork SOURCES test_artwork.cpp LIBS vennamor_labels vennamor_resources Qt6::Svg)
