# Writes OUT, a C++ source that holds the table definitions of TABLES_DIR
# (written there from db/phone-tables.sql.in) and the sample hotel of DB_DIR
# as raw string literals (see phonedb/EmbeddedSql.h).
# Run as: cmake -DDB_DIR=... -DTABLES_DIR=... -DOUT=... -P EmbedSql.cmake
set(scripts
  g_szSchemaSqlite ${TABLES_DIR}/sqlite.sql
  g_szSchemaPostgresql ${TABLES_DIR}/postgresql.sql
  g_szSchemaMariadb ${TABLES_DIR}/mariadb.sql
  g_szSampleHotel ${DB_DIR}/sample.sql)

set(delimiter "phonedb_sql")
set(text "// Generated from the db folder by EmbedSql.cmake; do not edit.\n")
string(APPEND text "#include \"EmbeddedSql.h\"\n\n")
list(LENGTH scripts n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET scripts ${i} name)
  list(GET scripts ${j} file)
  get_filename_component(base "${file}" NAME)
  file(READ "${file}" body)
  string(FIND "${body}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${base} holds the literal's closing delimiter )${delimiter}\"")
  endif()
  string(APPEND text "// ${base}\nconst char ${name}[] = R\"${delimiter}(${body})${delimiter}\";\n\n")
endforeach()

# Written only when it changes, so an unchanged script rebuilds nothing.
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
