# The spare offices: the pool over the double, and whole programs with their spares
# against the real office.
vennamor_add_test(NAME test_pool SOURCES test_pool.cpp LIBS vennamor_labels vennamor_common)
