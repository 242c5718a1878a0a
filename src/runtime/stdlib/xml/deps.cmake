# libxml2 parses XML text, serialises node trees and evaluates XPath.
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
if(TEVO_STATIC_LIBS)
    # Linked in, the library costs a script's start-up nothing. Its
    # encoding layer calls ICU, whose archives come again after it, since
    # a linker reads archives in order.
    find_library(LIBXML2_STATIC_LIBRARY NAMES libxml2.a REQUIRED HINTS ${LIBXML2_LIBRARY_DIRS})
    find_library(ICUUC_STATIC_LIBRARY NAMES libicuuc.a REQUIRED)
    find_library(ICUDATA_STATIC_LIBRARY NAMES libicudata.a REQUIRED)
    find_library(LZMA_STATIC_LIBRARY NAMES liblzma.a REQUIRED)
    find_library(Z_STATIC_LIBRARY NAMES libz.a REQUIRED)
    target_include_directories(tevo_runtime PUBLIC ${LIBXML2_INCLUDE_DIRS})
    target_link_libraries(tevo_runtime PUBLIC ${LIBXML2_STATIC_LIBRARY} ${ICUUC_STATIC_LIBRARY}
                          ${ICUDATA_STATIC_LIBRARY} ${LZMA_STATIC_LIBRARY} ${Z_STATIC_LIBRARY})
else()
    target_link_libraries(tevo_runtime PUBLIC PkgConfig::LIBXML2)
endif()
