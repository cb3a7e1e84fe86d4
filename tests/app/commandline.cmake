# Runs the program with options it answers before it needs a display, in an
# environment without any display, and checks what it prints and its exit
# code. Usage: cmake -DPROGRAM=path/to/varno [-DEMULATOR=qemu-aarch64-static]
# -P commandline.cmake (EMULATOR: what runs a cross-built program here)

if(NOT PROGRAM)
  message(FATAL_ERROR "PROGRAM not given")
endif()

unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{QT_QPA_PLATFORM})

set(failures 0)

# check(<name> <expected exit: 0 or NONZERO> <stdout regex> <stderr regex> <args...>)
function(check name expected_exit out_regex err_regex)
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  set(problems "")
  if(expected_exit STREQUAL "NONZERO")
    if(rc EQUAL 0 OR NOT rc MATCHES "^[0-9]+$")
      string(APPEND problems " exit '${rc}' (wanted a non-zero code, not a crash);")
    endif()
  elseif(NOT rc STREQUAL "${expected_exit}")
    string(APPEND problems " exit '${rc}' (wanted ${expected_exit});")
  endif()
  if(NOT out MATCHES "${out_regex}")
    string(APPEND problems " stdout does not match '${out_regex}';")
  endif()
  if(NOT err MATCHES "${err_regex}")
    string(APPEND problems " stderr does not match '${err_regex}';")
  endif()
  if(problems)
    message(SEND_ERROR "${name}:${problems}\n--- stdout:\n${out}--- stderr:\n${err}")
  else()
    message(STATUS "${name}: ok")
  endif()
endfunction()

set(date_time "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] at [0-9][0-9]:[0-9][0-9]:[0-9][0-9]")
set(no_display "^varno: no display[^\n]*xvfb-run -a varno\n$")

check("--version" 0 "^VARNO [^\n]+\nVersion: 0\\.63\\.65\\.174 compiled ${date_time}\n$" "^$" --version)
check("--version after another option" 0 "Version: 0\\.63\\.65\\.174 " "^$" --virtual-camera --version)
check("--help" 0 "--virtual-camera.*--help.*--version" "^$" --help)
check("no display" NONZERO "^$" "${no_display}")
check("no display, simulated camera" NONZERO "^$" "${no_display}" --virtual-camera)

set(ENV{DISPLAY} "")
check("empty DISPLAY" NONZERO "^$" "${no_display}")
