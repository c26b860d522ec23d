# Configuring a release build with an origin that is not https:// fails, naming the setting; a
# Debug build keeps the fixture server's plain http origins.
# usage: cmake -DSOURCE=<project> -DWORK=<scratch folder> -P configure_release_origins.cmake
cmake_minimum_required(VERSION 3.25)

# build type | setting | its value | what configuring does
set(cases
  "Release|CORVANE_SERVER_ORIGIN|http://127.0.0.1:18480|refuses"
  "RelWithDebInfo|CORVANE_OPENWF_ORIGIN|http://openwf.io|refuses"
  "MinSizeRel|CORVANE_SERVER_ORIGIN|corvane.example|refuses"
  "release|CORVANE_OPENWF_ORIGIN|http://127.0.0.1:18480|refuses"
  "Debug|CORVANE_SERVER_ORIGIN|http://127.0.0.1:18480|configures")

foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 type)
  list(GET fields 1 name)
  list(GET fields 2 value)
  list(GET fields 3 outcome)
  set(refusal "${name} is \"${value}\": a ${type} build reaches its servers over https:// only")
  file(REMOVE_RECURSE ${WORK})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G Ninja -DBUILD_TESTING=OFF
            -DCMAKE_BUILD_TYPE=${type} -D${name}=${value}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # CMake wraps long messages: compare the text with its line breaks and indents removed.
  string(REGEX REPLACE "\n *" " " flat "${out}")
  if(outcome STREQUAL "configures")
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${type} with ${name}=${value} did not configure:\n${out}")
    endif()
  else()
    string(FIND "${flat}" "${refusal}" at)
    if(status EQUAL 0 OR at EQUAL -1)
      message(SEND_ERROR "${type} with ${name}=${value}: expected a refusal saying\n"
                         "  ${refusal}\ngot status ${status}:\n${out}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
