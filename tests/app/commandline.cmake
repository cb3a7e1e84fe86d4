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
check("--help" 0 "--virtual-camera.*--help.*--version.*--record FILE.*Exit status" "^$" --help)
check("no display" NONZERO "^$" "${no_display}")
check("no display, simulated camera" NONZERO "^$" "${no_display}" --virtual-camera)

set(ENV{DISPLAY} "")
check("empty DISPLAY" NONZERO "^$" "${no_display}")

# --measure: spectrum files' numbers as JSON lines, without a display.
set(files "${CMAKE_CURRENT_BINARY_DIR}/measure_files")
file(REMOVE_RECURSE "${files}")
file(MAKE_DIRECTORY "${files}")
set(led "Wavelength,Intensity\n")
foreach(nm RANGE 560 620 2)
  math(EXPR d "${nm} - 590")
  math(EXPR v "10000 / (1 + ${d} * ${d} / 25)")
  string(APPEND led "${nm},${v}\n")
endforeach()
file(WRITE "${files}/amber led.csv" "${led}")
file(WRITE "${files}/lamp \"A\".csv" "${led}")
set(number "-?[0-9]+(\\.[0-9]+)?")
set(led_line "\\{\"file\": \"[^\n]*amber led\\.csv\", \"column\": \"intensity\", \"x\": ${number}, \"y\": ${number}, [^\n]*\"cct_K\": null, [^\n]*\"ra\": null, \"r\": null, \"cri_valid\": false, [^\n]*\"peaks\": \\[\\{\"nm\": 590\\.00, [^\n]*\\}\\]\\}\n")

check("--measure, one file readable, one not" 1 "^${led_line}$"
      "^[^\n]*missing\\.csv: [^\n]+\n$" --measure "${files}/amber led.csv" "${files}/missing.csv")
check("--measure, files in the order given" 0
      "^\\{\"file\": \"[^\n]*lamp \\\\\"A\\\\\"\\.csv\"[^\n]*\n${led_line}$" "^$"
      --measure "${files}/lamp \"A\".csv" "${files}/amber led.csv")
check("--measure --column" 0 "\"column\": \"Intensity\"" "^$" --measure --column Intensity "${files}/amber led.csv")
check("--measure, unknown column" 1 "^$"
      "^[^\n]*amber led\\.csv: no column \"power\"; the file has \"intensity\" \\(headed \"Intensity\"\\)\n$"
      --measure --column power "${files}/amber led.csv")
check("--measure without files" 2 "^$" "^varno: --measure needs at least one spectrum file\nUsage: varno --measure " --measure)
check("--column without --measure" 2 "^$" "^varno: --column goes with --measure\n" --column mean)
check("--help lists --measure" 0 "--measure FILE\\.\\.\\..*--column NAME" "^$" --help)

# A recording needs no display; these refuse before any camera is looked
# for, in a home of their own.
string(RANDOM LENGTH 8 tag)
set(home "${CMAKE_CURRENT_BINARY_DIR}/commandline-home-${tag}")
file(MAKE_DIRECTORY "${home}")
set(ENV{HOME} "${home}")
unset(ENV{XDG_CONFIG_HOME})
check("--record without a file" 2 "^$" "^varno: --record needs a file name\nTry: varno --help\n$" --record)
check("--record of the power" 2 "^$" "needs a stored spectral response" --record "${home}/run.csv" --quantity power)
if(EXISTS "${home}/run.csv")
  message(SEND_ERROR "a refused recording left ${home}/run.csv")
endif()
file(REMOVE_RECURSE "${home}")
