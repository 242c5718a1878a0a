# std/db: SQLite, libpq and MariaDB Connector/C, called directly. Release
# builds link SQLite in (small, no dependencies); the two client libraries
# bring TLS and more with them and are loaded by the dynamic linker only
# when... 
