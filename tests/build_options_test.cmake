# The targets a top-level build makes under the switches that turn the tests
# and benchmarks off or on: configures the source tree into scratch
# directories and reads the targets back through CMake's file API.
# cmake -DSOURCE_DIR=... -DSCRATCH_DIR=... -DGENERATOR=... -DCXX_COMPILER=... -P build_options_test.cmake

# Each case: a name, the options, and the targets, exactly; a benchmark that
# needs Google Benchmark is left out of the comparison, as it is built only
# where that is installed.
set(program dirpeek dirpeek_core dirpeek_platform)
set(names "BUILD_TESTING off" "DIRPEEK_BUILD_TESTS off" "benchmarks asked for without the tests")
set(options_0 -DBUILD_TESTING=OFF)
set(targets_0 ${program})
set(options_1 -DDIRPEEK_BUILD_TESTS=OFF)
set(targets_1 ${program})
# As bench/run.sh configures its build.
set(options_2 -DDIRPEEK_BUILD_TESTS=OFF -DDIRPEEK_BUILD_BENCHMARKS=ON)
set(targets_2 ${program} dirpeek_floor dirpeek_platform_fake dirpeek_share_bench)

list(LENGTH names cases)
math(EXPR last_case "${cases} - 1")
file(REMOVE_RECURSE ${SCRATCH_DIR})
set(failures 0)
foreach(i RANGE ${last_case})
  list(GET names ${i} name)
  set(build ${SCRATCH_DIR}/${i})
  file(WRITE ${build}/.cmake/api/v1/query/codemodel-v2 "")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
            -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release ${options_${i}}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: the configure fails:\n${output}")
  endif()

  file(GLOB index ${build}/.cmake/api/v1/reply/index-*.json)
  file(READ ${index} json)
  string(JSON codemodel GET "${json}" reply codemodel-v2 jsonFile)
  file(READ ${build}/.cmake/api/v1/reply/${codemodel} json)
  string(JSON count LENGTH "${json}" configurations 0 targets)
  set(found "")
  math(EXPR last "${count} - 1")
  foreach(t RANGE ${last})
    string(JSON target GET "${json}" configurations 0 targets ${t} name)
    list(APPEND found ${target})
  endforeach()
  list(REMOVE_ITEM found dirpeek_micro_bench)
  list(SORT found)
  set(expected ${targets_${i}})
  list(SORT expected)
  if(NOT found STREQUAL expected)
    message(SEND_ERROR "${name} (${options_${i}}): builds ${found}, not ${expected}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH_DIR})
if(failures)
  message(FATAL_ERROR "${failures} of ${cases} cases build other targets")
endif()
message(STATUS "build_options_test: ${cases} cases build what they should")
