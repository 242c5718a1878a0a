# std/db: SQLite, libpq and MariaDB Connector/C, each loaded at the first
# connection that needs it rather than with the program. libpq and
# MariaDB's library bring TLS, Kerberos and more with them
# (client_libraries.cpp); SQLite is bound through stubs under its own names
# (sqlite_library.cpp), since linked in its tables cost every script's
# start-up. Only their headers are needed to build.
pkg_check_modules(SQLITE3 REQUIRED sqlite3)
pkg_check_modules(LIBPQ REQUIRED libpq)
pkg_check_modules(MARIADB REQUIRED libmariadb)
target_include_directories(${TEVO_MODULE_TARGET} PRIVATE ${SQLITE3_INCLUDE_DIRS} ${LIBPQ_INCLUDE_DIRS}
                           ${MARIADB_INCLUDE_DIRS})
target_link_libraries(${TEVO_MODULE_TARGET} PUBLIC ${CMAKE_DL_LIBS})
