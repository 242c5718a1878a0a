# std/db: SQLite, linked in (release builds statically: it is small and
# brings nothing with it). libpq and MariaDB Connector/C are loaded at the
# first connection that needs them (client_libraries.cpp): only their
# headers are needed to build.
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBPQ REQUIRED libpq)
pkg_check_modules(MARIADB REQUIRED libmariadb)
target_include_directories(tevo_runtime PRIVATE ${LIBPQ_INCLUDE_DIRS} ${MARIADB_INCLUDE_DIRS})
if(TEVO_STATIC_LIBS)
    find_library(SQLITE3_STATIC_LIBRARY NAMES libsqlite3.a REQUIRED HINTS ${SQLITE3_LIBRARY_DIRS})
    target_include_directories(tevo_runtime PUBLIC ${SQLITE3_INCLUDE_DIRS})
    target_link_libraries(tevo_runtime PUBLIC ${SQLITE3_STATIC_LIBRARY} dl m pthread)
else()
    target_link_libraries(tevo_runtime PUBLIC PkgConfig::SQLITE3 dl)
endif()
