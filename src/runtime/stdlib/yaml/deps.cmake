# libfyaml reads YAML text as YAML 1.2 says (its event parser only; writing
# is our own).
pkg_check_modules(FYAML REQUIRED IMPORTED_TARGET libfyaml)
if(TEVO_STATIC_LIBS)
    # Linked in, the library costs a script's start-up nothing: a script
    # that reads no YAML touches none of its pages.
    target_include_directories(${TEVO_MODULE_TARGET} PUBLIC ${FYAML_INCLUDE_DIRS})
    target_link_libraries(${TEVO_MODULE_TARGET} PUBLIC -l:libfyaml.a)
else()
    target_link_libraries(${TEVO_MODULE_TARGET} PUBLIC PkgConfig::FYAML)
endif()
