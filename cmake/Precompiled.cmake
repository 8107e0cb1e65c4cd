# talv_precompile_headers(<target> <header>... | REUSE_FROM <other target>)
# Precompiles the given heavy, stable headers once for <target> instead of parsing them in every
# source file (with TALV_PCH on). Under ccache, compiles that use the precompiled header are cached
# only with the sloppiness ccache asks for; it is set for these targets alone, so that other
# sources (such as the build date's __DATE__ and __TIME__) keep ccache's strict checks.
function(talv_precompile_headers target)
    if(NOT TALV_PCH)
        return()
    endif()
    cmake_parse_arguments(ARG "" "REUSE_FROM" "" ${ARGN})
    if(ARG_REUSE_FROM)
        target_precompile_headers(${target} REUSE_FROM ${ARG_REUSE_FROM})
    else()
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
    if(CCACHE_PROGRAM)
        set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
            "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CCACHE_PROGRAM}")
    endif()
endfunction()
