# std/archive: deflate and inflate through zlib, bzip2 through libbz2 (which
# ships no pkg-config file). The zip and tar containers are our own.
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
if(TEVO_STATIC_LIBS)
    # Linked in, the two small libraries cost a script's start-up nothing.
    find_library(ZLIB_STATIC_LIBRARY NAMES libz.a REQUIRED)
    find_library(BZIP2_STATIC_LIBRARY NAMES libbz2.a REQUIRED)
    target_include_directories(${TEVO_MODULE_TARGET} PUBLIC ${ZLIB_INCLUDE_DIRS} ${BZIP2_INCLUDE_DIRS})
    target_link_libraries(${TEVO_MODULE_TARGET} PUBLIC ${ZLIB_STATIC_LIBRARY} ${BZIP2_STATIC_LIBRARY})
else()
    target_link_libraries(${TEVO_MODULE_TARGET} PUBLIC ZLIB::ZLIB BZip2::BZip2)
endif()
