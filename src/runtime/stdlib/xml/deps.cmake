# libxml2 parses XML text, serialises node trees and evaluates XPath. It is
# bound at the first parse rather than with the program (libxml_setup.cpp):
# linked in, its tables cost every script's start-up. Only its headers are
# needed to build.
pkg_check_modules(LIBXML2 REQUIRED libxml-2.0)
target_include_directories(tevo_runtime PUBLIC ${LIBXML2_INCLUDE_DIRS})
target_link_libraries(tevo_runtime PUBLIC ${CMAKE_DL_LIBS})
