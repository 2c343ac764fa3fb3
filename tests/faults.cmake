# Faults and load: offices that die during a run, a temporary folder that fills up,
# cannot be written or goes away, a settings file that goes bad under the running
# program, two copies at once, and many runs in a row.

set(faults_test_libs vennamor_app vennamor_labels vennamor_common)
if(TARGET vennamor_resources)
  list(APPEND faults_test_libs vennamor_resources)
endif()

vennamor_add_test(NAME test_faults SOURCES test_faults.cpp LIBS ${faults_test_libs})
