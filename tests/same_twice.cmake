# Runs a script twice, each time in a fresh bench, and holds the two traces
# to each other byte for byte.
#   cmake -DBENCH=... -DMODULES=... -DSCRIPT=x.bench -DOUTPUT=dir -P same_twice.cmake
file(MAKE_DIRECTORY ${OUTPUT})
foreach(run 1 2)
  execute_process(
    COMMAND ${BENCH} run ${SCRIPT} --modules ${MODULES} --trace ${OUTPUT}/run${run}.trace
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${SCRIPT}: run ${run} exited with ${status}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT}/run1.trace ${OUTPUT}/run2.trace
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  execute_process(COMMAND diff ${OUTPUT}/run1.trace ${OUTPUT}/run2.trace COMMAND head -20)
  message(FATAL_ERROR "${SCRIPT}: two runs gave different traces")
endif()
file(SIZE ${OUTPUT}/run1.trace bytes)
message(STATUS "${SCRIPT}: two runs, the same ${bytes} bytes of trace")
