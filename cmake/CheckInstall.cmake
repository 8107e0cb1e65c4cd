# Run as a test (cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -P CheckInstall.cmake): installs the
# build into a temporary prefix and runs the installed program as a user would, through PATH from an
# unrelated folder with TALVORIN_FOLDER unset. The program must find its languages and systems
# folders (no "Could not find" lines for them) and merge a preset placed in the installed "systems"
# folder. The resource folder is found by the same search beside the program, so its presence in the
# layout is checked as well. The sky pictures must be installed as shipped, and a run with the world
# viewer under a virtual X server (xvfb-run, when present) must draw its sky from them.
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
    "simulation = { config_version = 1; type = \"Ray Trace\"; simulation = \"TALVORIN\"; };\n"
    "config = { archive = \"run.archive\"; };\n"
    "sonars = { projector = { model = \"Omni\"; position = [0.0, 0.0, 10.0]; }; };\n"
    "environment = { ssp = { ssp = 1500.0; }; bottom = { depth = 40.0; }; };\n"
    "system = \"install-check\";\n")

# Through PATH, so the program's folder is not in its name.
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=TALVORIN_FOLDER --unset=DISPLAY --unset=NO_COLOR
            "PATH=${prefix}/bin:$ENV{PATH}" talvorin run.cfg
    WORKING_DIRECTORY ${run}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
# A short ray trace that succeeds: only then is its archive moved into place.
if(NOT rc EQUAL 0)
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

# The sky pictures are installed as shipped.
get_filename_component(source ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
foreach(face right left top bottom front back)
    set(installed ${prefix}/resources/Skybox/${face}.jpg)
    if(NOT EXISTS ${installed})
        message(FATAL_ERROR "The installation lacks resources/Skybox/${face}.jpg")
    endif()
    file(SHA256 ${installed} got)
    file(SHA256 ${source}/resources/Skybox/${face}.jpg want)
    if(NOT got STREQUAL want)
        message(FATAL_ERROR "The installed resources/Skybox/${face}.jpg differs from the shipped one")
    endif()
endforeach()

# A computing run with the world viewer, under a virtual X server, from an unrelated folder: the
# viewer opens its window and reads its sky from the installed pictures.
find_program(XVFB_RUN xvfb-run)
if(NOT XVFB_RUN)
    message(STATUS "xvfb-run not found: the installed world viewer was not started")
else()
    set(viewer ${WORK_DIR}/viewer)
    file(MAKE_DIRECTORY ${viewer})
    file(READ ${source}/examples/imaging.cfg text)
    string(REPLACE "file = \"imaging-staves.h5\";" "file = \"none\";" text "${text}")
    string(REPLACE "num_pings = 8;" "num_pings = 2;" text "${text}")
    file(WRITE ${viewer}/viewer.cfg "${text}\nvisualization = { world_viewer = true; };\n")
    execute_process(
        COMMAND ${XVFB_RUN} -a -s "-screen 0 640x480x24 -nolisten tcp"
                ${CMAKE_COMMAND} -E env --unset=TALVORIN_FOLDER --unset=NO_COLOR "PATH=${prefix}/bin:$ENV{PATH}"
                talvorin viewer.cfg
        WORKING_DIRECTORY ${viewer}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(log "")
    if(EXISTS ${viewer}/imaging.log)
        file(READ ${viewer}/imaging.log log)
    endif()
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "The installed program's viewer run ended with ${rc}:\n${out}\n${err}\n${log}")
    endif()
    string(FIND "${log}" "World viewer - rendered at" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "The installed program's viewer did not run:\n${log}")
    endif()
    foreach(unwanted "Failed to initialize GLFW" "could not open its window" "Could not read skybox texture"
                     "Skybox texture file")
        string(FIND "${log}" "${unwanted}" at)
        if(NOT at EQUAL -1)
            message(FATAL_ERROR "The installed program's viewer run logged \"${unwanted}\":\n${log}")
        endif()
    endforeach()
endif()
message(STATUS "Installed into ${prefix}: program, resources, systems and languages found")
