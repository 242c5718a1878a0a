# libxml2 parses XML text, serialises node trees and evaluates XPath. It is
# bound at the first parse rather than with the program (libxml_setup.cpp):
# linked in, its tables cost every script's start-up. Only its headers are
# needed to build.
pkg_check_modules(LIBXML2 REQUIRED libxml-2.0)
target_include_directories(${TEVO_MODULE_TARGET} PUBLIC ${LIBXML2_INCLUDE_DIRS})
target_link_libraries(${TEVO_MODULE_TARGET} PUBLIC ${CMAKE_DL_LIBS})
