# Plays a window script of player input with --record, replays the recording
# with `busway sim`, and compares the two traces. The script's "# want TEXT"
# lines must each be in the recording or the live trace. The analytics check
# completes on a worker thread, so its frame is not compared.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/live ${WORK}/replay)
set(ENV{SDL_VIDEODRIVER} offscreen)
set(ENV{SDL_AUDIODRIVER} dummy)
set(ENV{LIBGL_ALWAYS_SOFTWARE} 1)
# Two rasteriser threads, as the bench uses: a dozen window tests at once would
# otherwise start one thread per core each and swamp the machine.
if(NOT DEFINED ENV{LP_NUM_THREADS})
  set(ENV{LP_NUM_THREADS} 2)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../script_args.cmake)
script_args(${SCRIPT} extra)
execute_process(COMMAND ${BUSWAY} --script ${SCRIPT} --record ${WORK}/session.txt --data-dir ${WORK}/live --seed 4 ${extra}
                OUTPUT_VARIABLE live ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message("${live}\n${err}")
  message(FATAL_ERROR "the window script exited ${rc}")
endif()
execute_process(COMMAND ${BUSWAY} sim --script ${WORK}/session.txt --data-dir ${WORK}/replay --seed 4 ${extra}
                OUTPUT_VARIABLE replay ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message("${replay}\n${err}")
  message(FATAL_ERROR "the replay exited ${rc}")
endif()
foreach(v live replay)
  string(REGEX REPLACE "[^\n]*(analytics|Dependicies)[^\n]*\n" "" ${v} "${${v}}")
  file(WRITE ${WORK}/${v}.txt "${${v}}")
endforeach()
file(READ ${WORK}/session.txt session)
file(STRINGS ${SCRIPT} wants REGEX "^# want ")
foreach(w ${wants})
  string(REGEX REPLACE "^# want " "" want "${w}")
  string(FIND "${live}${session}" "${want}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the input did not reach the game: no \"${want}\" in ${WORK}/live.txt or session.txt")
  endif()
endforeach()
if(NOT live STREQUAL replay)
  message(FATAL_ERROR "the replay's trace differs from the session's: compare ${WORK}/live.txt and ${WORK}/replay.txt")
endif()
