# The calendar library's zone layer, built by Debian against the system's
# zone database, is a C++ shared library; it is loaded with our small module
# (loadable/) at the first named zone, never with the program. The calendar
# arithmetic of the library is headers only.
find_package(date REQUIRED CONFIG)
target_link_libraries(${TEVO_MODULE_TARGET} PUBLIC date::date ${CMAKE_DL_LIBS})

add_library(tevo_zone_rules MODULE ${CMAKE_CURRENT_LIST_DIR}/loadable/zone_rules.cpp)
target_include_directories(tevo_zone_rules PRIVATE ${CMAKE_BINARY_DIR}/layers/module_time)
# The module's C++ runtime is the one the zone layer links; only its entry
# point is exported.
target_link_libraries(tevo_zone_rules PRIVATE date::date-tz)
set_target_properties(tevo_zone_rules PROPERTIES
    PREFIX "" OUTPUT_NAME tevo-core-zones
    CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/src/bin)
add_dependencies(${TEVO_MODULE_TARGET} tevo_zone_rules)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/zone_database.cpp PROPERTIES
    COMPILE_DEFINITIONS TEVO_ZONE_RULES_MODULE="$<TARGET_FILE:tevo_zone_rules>")
