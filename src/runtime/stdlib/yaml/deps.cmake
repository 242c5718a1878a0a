# libyaml reads YAML text (its event parser only; writing is our own).
pkg_check_modules(YAML REQUIRED IMPORTED_TARGET yaml-0.1)
if(TEVO_STATIC_LIBS)
    # Linked in, the small library costs a script's start-up nothing.
    find_library(YAML_STATIC_LIBRARY NAMES libyaml.a REQUIRED HINTS ${YAML_LIBRARY_DIRS})
    target_include_directories(tevo_runtime PUBLIC ${YAML_INCLUDE_DIRS})
    target_link_libraries(tevo_runtime PUBLIC ${YAML_STATIC_LIBRARY})
else()
    target_link_libraries(tevo_runtime PUBLIC PkgConfig::YAML)
endif()
