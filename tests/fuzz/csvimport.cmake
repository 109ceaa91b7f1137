# The CSV reader of phonedb import lives in phonedb's own library.
target_link_libraries(csvimport_fuzz PRIVATE phonedb_core)
