# The label template and the program's artwork. Starts the real office to read and
# print the template.
find_package(Qt6 REQUIRED COMPONENTS Xml)
vennamor_add_test(NAME test_template SOURCES test_template.cpp
  LIBS vennamor_labels vennamor_resources Qt6::Xml OFFICE)
# The replacements of a run go through the program's own office module.
if(TARGET vennamor_lo)
  add_dependencies(test_template vennamor_lo)
endif()
