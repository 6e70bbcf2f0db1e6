# Runs one fuzz target for a bounded time over its seed corpus and fails on
# any finding.
#   cmake -DFUZZER=<exe> -DSEEDS=<dir> -DWORK=<dir> [-DSECONDS=30] -P runfuzz.cmake
# New inputs go to WORK/corpus (the seeds in the repository stay as they
# are), findings to WORK/ as crash-*, leak-*, timeout-* or oom-*, the whole
# log to WORK/fuzz.log.
if(NOT SECONDS)
  set(SECONDS 30)
endif()
get_filename_component(name ${FUZZER} NAME)
file(MAKE_DIRECTORY ${WORK}/corpus)
set(log ${WORK}/fuzz.log)

execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
          -artifact_prefix=${WORK}/ ${WORK}/corpus ${SEEDS}
  RESULT_VARIABLE rc
  OUTPUT_FILE ${log}
  ERROR_FILE ${log})

# Read as one string: the log holds brackets, which CMake lists do not split.
file(READ ${log} text)
set(runs "?")
if(text MATCHES "stat::number_of_executed_units: *([0-9]+)")
  set(runs ${CMAKE_MATCH_1})
elseif(text MATCHES "Done ([0-9]+) runs")
  set(runs ${CMAKE_MATCH_1})
endif()
file(GLOB corpus ${WORK}/corpus/*)
list(LENGTH corpus kept)
message(STATUS "${name}: ${runs} executions in ${SECONDS} s, ${kept} inputs in ${WORK}/corpus")

if(NOT rc EQUAL 0)
  # The finding and the check that failed are at the end of the log.
  string(LENGTH "${text}" length)
  set(from 0)
  if(length GREATER 8000)
    math(EXPR from "${length} - 8000")
  endif()
  string(SUBSTRING "${text}" ${from} -1 tail)
  file(GLOB found ${WORK}/crash-* ${WORK}/leak-* ${WORK}/timeout-* ${WORK}/oom-*)
  message(FATAL_ERROR "${name} found a failure (exit ${rc}); input: ${found}\n${tail}")
endif()
