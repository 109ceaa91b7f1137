# The FIAS framer and record reader live in phonectl's link library.
target_link_libraries(fias_fuzz PRIVATE fias_link)
