# Runs the sample program as a user would and checks what it prints and
# writes.  Arguments: SAMPLE (the program), WORKDIR (made afresh), CASE.
cmake_minimum_required(VERSION 3.19...3.25)

file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")
unset(ENV{RDN_CLI_CFG_FILE})

function(fail)
  string(JOIN "" msg ${ARGN})
  message(FATAL_ERROR "${msg}\n--- stdout ---\n${out}\n--- stderr ---\n${err}")
endfunction()

# run(<expected exit code> args...): out, err in the caller's scope.
macro(run expected)
  execute_process(COMMAND "${SAMPLE}" ${ARGN}
    WORKING_DIRECTORY "${WORKDIR}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc STREQUAL "${expected}")
    fail("zek_sample ${ARGN}: exit status ${rc}, expected ${expected}")
  endif()
endmacro()

function(expect text regex)
  if(NOT text MATCHES "${regex}")
    fail("expected to find /${regex}/")
  endif()
endfunction()

function(expect_not text regex)
  if(text MATCHES "${regex}")
    fail("did not expect /${regex}/")
  endif()
endfunction()

function(expect_file path)
  if(NOT EXISTS "${path}")
    fail("missing file ${path}")
  endif()
endfunction()

# The counters of the summary agree with each other: every record sent was
# decoded intact, every worker ended, nothing leaked.  (if(MATCHES) sets
# CMAKE_MATCH_<n> in this function's scope, so the captures are read here.)
function(check_summary decoders)
  expect("${out}" "zek sample: OK\n$")
  expect("${out}" "timer ticks *: [1-9][0-9]* ")
  if(NOT out MATCHES "records encoded *: ([1-9][0-9]*) ")
    fail("no records encoded")
  endif()
  set(sent ${CMAKE_MATCH_1})
  if(NOT out MATCHES "records decoded *: ([0-9]+) by ${decoders} decoder threads, 0 bad")
    fail("decoded records missing, or not by ${decoders} decoders, or bad ones")
  endif()
  if(NOT CMAKE_MATCH_1 EQUAL sent)
    fail("${sent} records encoded but ${CMAKE_MATCH_1} decoded")
  endif()
  expect("${out}" "batch round trips *: [0-9]+ in [0-9]+ batch threads, 0 bad")
  if(NOT out MATCHES "workers run *: ([0-9]+) \\(([0-9]+) ended by themselves, ([0-9]+) stopped")
    fail("no worker line")
  endif()
  math(EXPR ended "${CMAKE_MATCH_2} + ${CMAKE_MATCH_3}")
  if(NOT ended EQUAL CMAKE_MATCH_1)
    fail("${CMAKE_MATCH_1} workers started but ${ended} ended")
  endif()
  expect("${out}" "leak report *: no memory leaked")
endfunction()

if(CASE STREQUAL "shipped")
  # No RDN_CLI_CFG_FILE: the configuration next to the program is used, and
  # the log files go under the current directory.
  run(0 --seconds 1)
  check_summary(3)
  get_filename_component(dir "${SAMPLE}" DIRECTORY)
  expect("${out}" "configuration *: [^\n]*zek_sample.pml\n")
  expect("${out}" "log file *: ${WORKDIR}/logs/zek_sample.log\n")
  expect("${out}" "debug log file *: ${WORKDIR}/logs/zek_sample.debug.log\n")
  expect("${out}" "crash reports *: on")

  expect_file("${WORKDIR}/logs/zek_sample.log")
  file(READ "${WORKDIR}/logs/zek_sample.log" main)
  expect("${main}" "\\[SAMPLE\\]\\[INFO\\] zek sample starts: \\(runSeconds\\(1\\)")
  expect("${main}" "\\[ZEK\\]\\[INFO\\]\\{sample.decoder\\} thread begin.")
  expect("${main}" "run time over, shutting down")
  # The 3 decoders run until they are stopped; a batch thread that has just
  # ended by itself may still be on the manager's list when it closes.
  expect("${main}" "\\[NOTICE\\] [345] sample.workers threads still living, try stop them...")
  # Nothing went wrong anywhere in the process.
  expect_not("${main}" "<ERROR>|<WARNING>|THROWING")

  file(READ "${WORKDIR}/logs/zek_sample.debug.log" debug)
  expect("${debug}" "\\[SAMPLE\\]\\[SAMPLE.TICK\\]\\{timer.callback\\}\\[sample::SampleApp::onTick\\] tick 1:")
  expect("${debug}" "\\[SAMPLE.WORKER\\]\\{sample.decoder\\}")
  expect("${debug}" "@zek::MemLeakChecker {\n\tCongratulations! No memory leaked.\n}")
  # Switched off in the configuration.
  expect_not("${debug}" "SAMPLE.RECORD")

  # The settings written back form a configuration file with the run's
  # values, the logger's included.
  file(READ "${WORKDIR}/logs/zek_sample.settings.pml" settings)
  expect("${settings}" "^zek_sample\\(\n    enable\\(1\\)\n    log\\(\n        debugOn\\(1\\)")
  expect("${settings}" "\n        runSeconds\\(1\\)\n")
  expect("${settings}" "\n        filename\\(logs/zek_sample.log\\)\n")

elseif(CASE STREQUAL "custom")
  # RDN_CLI_CFG_FILE names a configuration of the user's: other files, one
  # decoder, the record category on, no batch workers, no crash reports.
  file(WRITE "${WORKDIR}/my.pml" "my(enable(1)
  log(debugOn(1) appLogs:map(SAMPLE.RECORD(1)) filename(out/a.log) filenameDebug(out/dbg/a.debug) mlcOn(0))
  sample(runSeconds(1) tickInterval(50) recordsPerTick(200) decoders(1) batchWorkers(0) source(probe) settingsFile()))")
  set(ENV{RDN_CLI_CFG_FILE} "${WORKDIR}/my.pml")
  run(0)
  check_summary(1)
  # Beyond the 400th reading, whose value 0.0 is stored without any byte.
  if(NOT out MATCHES "records encoded *: ([0-9]+) " OR CMAKE_MATCH_1 LESS 401)
    fail("expected more than 400 records")
  endif()
  expect("${out}" "configuration *: ${WORKDIR}/my.pml\n")
  expect("${out}" "batch round trips *: 0 in 0 batch threads")
  expect("${out}" "crash reports *: off")
  expect("${out}" "log file *: ${WORKDIR}/out/a.log\n")
  expect("${out}" "debug log file *: ${WORKDIR}/out/dbg/a.debug\n")
  # settingsFile() is empty: the default place stays.
  expect_file("${WORKDIR}/logs/zek_sample.settings.pml")
  file(READ "${WORKDIR}/out/dbg/a.debug" debug)
  # The record category is on: each decoded record is dumped.
  expect("${debug}" "\\[SAMPLE.RECORD\\]\\{sample.decoder\\}[^\n]* record 0: @zek::nbr::InputStream")
  expect("${debug}" "\"probe\"")
  expect_not("${debug}" "SAMPLE.TICK")

  # --config wins over the variable.
  file(WRITE "${WORKDIR}/other.pml" "o(enable(1) log(filename(b.log)) sample(runSeconds(1) decoders(2)))")
  run(0 --config "${WORKDIR}/other.pml")
  check_summary(2)
  expect_file("${WORKDIR}/b.log")

elseif(CASE STREQUAL "bad_input")
  run(0 --help)
  expect("${out}" "^usage: zek_sample")
  foreach(args "--bogus" "--seconds" "--seconds;x1" "--seconds;99999999" "--config" "--help;--oops")
    run(2 ${args})
    expect("${err}" "^zek_sample: [^\n]+\nusage: zek_sample")
    expect_not("${out}" "zek sample:")
  endforeach()

  # A malformed configuration: the parser's error, nothing started.
  file(WRITE "${WORKDIR}/broken.pml" "cfg(enable(1) log(debugOn(1)) log(debugOn(0)))")
  set(ENV{RDN_CLI_CFG_FILE} "${WORKDIR}/broken.pml")
  run(1)
  expect("${err}" "^zek: ${WORKDIR}/broken.pml:1:46: duplicated unit\nzek_sample: configuration file ${WORKDIR}/broken.pml: duplicated unit\n$")
  expect("${out}" "^$")

  # A setting out of range is refused before anything runs.
  file(WRITE "${WORKDIR}/range.pml" "cfg(enable(1) sample(decoders(0)))")
  set(ENV{RDN_CLI_CFG_FILE} "${WORKDIR}/range.pml")
  run(2)
  expect("${out}" "error *: configuration file ${WORKDIR}/range.pml: decoders must be between 1 and 64")
  expect("${out}" "zek sample: FAILED")

  # Files that cannot be written: a log file under a regular file is refused
  # before the run; a settings file there fails the run after it.
  file(WRITE "${WORKDIR}/blocker" "x")
  file(WRITE "${WORKDIR}/nolog.pml" "cfg(enable(1) log(filename(blocker/a.log)) sample(runSeconds(1)))")
  set(ENV{RDN_CLI_CFG_FILE} "${WORKDIR}/nolog.pml")
  run(1)
  expect("${err}" "zek_sample: cannot write the log file blocker/a.log: Not a directory\n")
  expect_not("${out}" "OK")
  file(WRITE "${WORKDIR}/noset.pml"
    "cfg(enable(1) log(filename(ok/a.log)) sample(runSeconds(1) settingsFile(blocker/s.pml)))")
  set(ENV{RDN_CLI_CFG_FILE} "${WORKDIR}/noset.pml")
  run(1)
  expect("${err}" "zek_sample: cannot write the settings to blocker/s.pml\n")
  expect("${out}" "settings written to : \\(not written\\)\n")
  expect("${out}" "zek sample: FAILED\n$")
  expect_not("${out}" "OK")

  # A missing file: built-in defaults, told on standard error.
  set(ENV{RDN_CLI_CFG_FILE} "${WORKDIR}/none.pml")
  run(0 --seconds 1)
  expect("${err}" "configuration file ${WORKDIR}/none.pml not found")
  check_summary(3)
  expect("${out}" "log file *: \\(none configured")
elseif(CASE STREQUAL "maxima")
  # Every setting at its allowed maximum: the run still ends on time (the
  # source skips ticks it cannot keep up with) and every record sent is
  # decoded.
  file(WRITE "${WORKDIR}/max.pml" "max(enable(1)
  log(debugOn(0) filename(max/a.log) filenameDebug(max/a.debug) mlcOn(0))
  sample(runSeconds(2) tickInterval(10) recordsPerTick(1000) reportInterval(100) decoders(64)
         batchWorkers(64) batchRecords(1000000) historyLength(254) source(max)))")
  set(ENV{RDN_CLI_CFG_FILE} "${WORKDIR}/max.pml")
  string(TIMESTAMP t0 "%s")
  run(0)
  string(TIMESTAMP t1 "%s")
  check_summary(64)
  math(EXPR took "${t1} - ${t0}")
  if(took GREATER 40)
    fail("a 2-second run took ${took} s")
  endif()

elseif(CASE STREQUAL "crash_report")
  # A fault (here SIGSEGV sent from outside) appends a record with the stack
  # walk to "<program>.exp.xml" - only while the configuration's mlcOn is on.
  find_program(TIMEOUT timeout REQUIRED)
  set(xml "${SAMPLE}.exp.xml")
  foreach(mlc 0 1)
    file(REMOVE "${xml}")
    file(WRITE "${WORKDIR}/crash.pml" "c(enable(1) log(mlcOn(${mlc})) sample(runSeconds(0)))")
    set(ENV{RDN_CLI_CFG_FILE} "${WORKDIR}/crash.pml")
    execute_process(COMMAND "${TIMEOUT}" -s SEGV 2 "${SAMPLE}"
      WORKING_DIRECTORY "${WORKDIR}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 124)
      fail("mlcOn(${mlc}): expected the program to be ended by the signal, exit status ${rc}")
    endif()
    if(mlc EQUAL 1)
      expect_file("${xml}")
      file(READ "${xml}" record)
      file(REMOVE "${xml}")
      expect("${record}" "^<EXCEPTION code=\"C0000005\"[^\n]* code_desc=\"ACCESS VIOLATION\"")
      expect("${record}" "<STACKENTRY decl=\"[^\"]+\"")
      expect("${err}" "Unhandled Exception!")
    elseif(EXISTS "${xml}")
      fail("mlcOn(0) wrote a crash record")
    endif()
  endforeach()

else()
  message(FATAL_ERROR "unknown CASE ${CASE}")
endif()
