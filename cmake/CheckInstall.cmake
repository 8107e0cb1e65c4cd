# Run as a test (cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -P CheckInstall.cmake): installs the
# build into a temporary prefix and runs the installed program as a user would, through PATH from an
# unrelated folder with TALVORIN_FOLDER unset. The program must find its languages and systems
# folders (no "Could not find" lines for them) and merge a preset placed in the installed "systems"
# folder. The resource folder is found by the same search beside the program, so its presence in the
# layout is checked as well.
foreach(var BUILD_DIR WORK_DIR)
    if(NOT ${var})
        message(FATAL_ERROR "CheckInstall: ${var} is not set")
    endif()
endforeach()

set(prefix ${WORK_DIR}/prefix)
set(run ${WORK_DIR}/run)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${run})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
    RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${rc})")
endif()

foreach(entry bin/talvorin resources resources/licenses systems languages)
    if(NOT EXISTS ${prefix}/${entry})
        message(FATAL_ERROR "The installation lacks ${entry}")
    endif()
endforeach()
if(EXISTS ${prefix}/resources/embedded)
    message(FATAL_ERROR "The compiled-in files were installed as well")
endif()

file(WRITE ${prefix}/systems/check.cfg "system_name = \"Install-Check\";\nsonars = { projector = { source_level = 211.0; }; };\n")
file(WRITE ${run}/run.cfg
    "simulation = { config_version = 1; type = \"Ray Trace\"; };\n"
    "config = { archive = \"run.archive\"; };\n"
    "system = \"install-check\";\n")

# Through PATH, so the program's folder is not in its name.
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=TALVORIN_FOLDER --unset=DISPLAY --unset=NO_COLOR
            "PATH=${prefix}/bin:$ENV{PATH}" talvorin run.cfg
    WORKING_DIRECTORY ${run}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
# No simulation type runs yet: exit code 4 after the configuration was checked and archived.
if(NOT rc EQUAL 4)
    message(FATAL_ERROR "The installed program ended with ${rc}:\n${out}\n${err}")
endif()
file(READ ${run}/TALVLogFile.txt log)
foreach(missing "Could not find languages/ folder" "Could not find systems/ folder")
    string(FIND "${log}" "${missing}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "The installed program logged \"${missing}\":\n${log}")
    endif()
endforeach()
foreach(wanted "Using system parameters from ${prefix}/systems/check.cfg" "Loaded install-check system configuration")
    string(FIND "${log}" "${wanted}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "The installed program did not log \"${wanted}\":\n${log}")
    endif()
endforeach()
file(READ ${run}/run.archive archive)
string(FIND "${archive}" "211" at)
if(at EQUAL -1)
    message(FATAL_ERROR "The preset's key is not in the archive:\n${archive}")
endif()
message(STATUS "Installed into ${prefix}: program, resources, systems and languages found")
