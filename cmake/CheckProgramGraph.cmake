# Configures the source tree into an empty build folder and asks ninja for every command that building TARGET
# alone runs: every pattern in EXPECT (a list) must appear among those commands. Catches a program target that would start
# without the files it needs beside it (its skins, its language files) when it is built on its own.
# Usage: cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DTARGET=... "-DEXPECT=a;b" -P CheckProgramGraph.cmake
file(REMOVE_RECURSE "${BUILD_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} -G Ninja -S "${SOURCE_DIR}" -B "${BUILD_DIR}" -DKEYVANE_BENCH=OFF
                RESULT_VARIABLE configured OUTPUT_QUIET ERROR_VARIABLE configure_errors)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring ${SOURCE_DIR} failed: ${configure_errors}")
endif()
execute_process(COMMAND ninja -C "${BUILD_DIR}" -t commands "${TARGET}" RESULT_VARIABLE planned OUTPUT_VARIABLE plan
                ERROR_VARIABLE plan_errors)
file(REMOVE_RECURSE "${BUILD_DIR}")
if(NOT planned EQUAL 0)
  message(FATAL_ERROR "ninja -t commands ${TARGET} failed: ${plan_errors}")
endif()
foreach(pattern IN LISTS EXPECT)
  string(FIND "${plan}" "${pattern}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "building ${TARGET} alone does not run \"${pattern}\"")
  endif()
  message(STATUS "building ${TARGET} alone runs \"${pattern}\"")
endforeach()
