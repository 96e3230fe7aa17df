# Runs one scenario script on a fresh data directory and fails on a non-zero exit.
# With -DTWICE=1 it runs the script again on a fresh directory and fails unless
# both traces are the same, byte for byte.
function(run_once out_var)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
  execute_process(COMMAND ${BUSWAY} sim --script ${SCRIPT} --data-dir ${WORK} ${extra}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  file(WRITE ${WORK}/trace.txt "${out}")
  if(NOT rc EQUAL 0)
    message("${out}")
    message("${err}")
    message(FATAL_ERROR "scenario ${SCRIPT} exited ${rc}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/script_args.cmake)
script_args(${SCRIPT} extra)
run_once(first)
if(TWICE)
  file(RENAME ${WORK}/trace.txt ${WORK}.first-trace.txt)
  run_once(second)
  if(NOT first STREQUAL second)
    execute_process(COMMAND diff ${WORK}.first-trace.txt ${WORK}/trace.txt OUTPUT_VARIABLE d)
    message(FATAL_ERROR "scenario ${SCRIPT}: two runs gave different traces:\n${d}")
  endif()
endif()
