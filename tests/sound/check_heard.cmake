# Mixes what a script plays (gaugebench run --audio) and asks sound_heard
# whether it is SOUND played once; its exit status must be STATUS.
execute_process(COMMAND ${BENCH} run ${SCRIPT} --modules ${MODULES} --audio ${OUTPUT}
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SCRIPT}: gaugebench exited with ${status}")
endif()
execute_process(COMMAND ${HEARD} ${OUTPUT} ${SOUND} RESULT_VARIABLE heard)
if(NOT heard EQUAL STATUS)
  message(FATAL_ERROR "sound_heard ${OUTPUT} ${SOUND}: exit status ${heard}, wanted ${STATUS}")
endif()
