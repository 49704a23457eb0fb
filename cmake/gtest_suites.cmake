# Read by ctest (a test program's TEST_INCLUDE_FILES): adds one test for each gtest suite of the
# program, run as `<program> --gtest_filter=<suite>.*`. One process a suite instead of one a case
# saves most of the sanitizers' start-up cost, which was half the time of a test run; the cases of
# a suite share their set-up code and are written to run one after another anyway.
#
# Set before including: suite_program (the test program), suite_list (where the suite names are
# kept between runs), suite_environment, suite_timeout.

if(NOT EXISTS "${suite_program}")
  # Not built yet: a test that fails and says so beats one that silently is not there.
  add_test("${suite_list}_NOT_BUILT" "${suite_program}")
  return()
endif()

# The suite list is read again only when the program is newer than it.
if(NOT EXISTS "${suite_list}" OR "${suite_program}" IS_NEWER_THAN "${suite_list}")
  execute_process(COMMAND "${suite_program}" --gtest_list_tests
                  OUTPUT_VARIABLE listing RESULT_VARIABLE listed TIMEOUT 60)
  if(NOT listed EQUAL 0)
    add_test("${suite_list}_NOT_LISTED" "${suite_program}" --gtest_list_tests)
    return()
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites)
  foreach(line IN LISTS lines)
    # A suite line starts at the first column and ends with a dot (a comment about type
    # parameters may follow); the case lines below it are indented.
    if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
      list(APPEND suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  file(WRITE "${suite_list}" "${suites}")
endif()

# ctest -j starts the costliest tests first (COST; a build's later runs also go by the times it
# measured for the suites without one). A long suite started last ends the run alone, so the long
# ones carry their seconds (measured side by side: only their order counts). The Appliance suites
# run one after another (below) and together take longest: they all start before the rest, the
# longest first, so that one of them runs from the first second to the last and the chain ends on
# short ones. Other suites that start whole programs come next, the shipped tours and the docs'
# recipe among them (started last, they ended a run on two busy cores alone).
set(suite_seconds
    ApplianceReset=170 ApplianceControlRestart=152 ApplianceEngineReads=121 ApplianceRestart=103
    ApplianceClockSet=102 ApplianceOutputPage=97 ApplianceRunScript=92 ApplianceReads=88
    ApplianceHomeAfterKill=50 ApplianceOnAir=42 ApplianceEngineKills=35 ApplianceFormatRefused=31
    ApplianceFailedPush=29 ApplianceSupervisorLoss=25 ApplianceOutputRefusals=25
    ApplianceUrlsDuringPush=22 ApplianceRefusals=22 ApplianceRecordAgain=18 AppliancePulledDisk=18
    ApplianceSmallDisk=15)

file(READ "${suite_list}" suites)
foreach(suite IN LISTS suites)
  add_test("${suite}" "${suite_program}" "--gtest_filter=${suite}.*")
  set_tests_properties("${suite}" PROPERTIES ENVIRONMENT "${suite_environment}"
                                             TIMEOUT "${suite_timeout}")
  set(cost 0)
  foreach(entry IN LISTS suite_seconds)
    if(entry MATCHES "^${suite}=([0-9]+)$")
      set(cost ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(suite MATCHES "^Appliance")
    math(EXPR cost "${cost} + 1000")
  elseif(cost EQUAL 0 AND suite MATCHES "(E2e|EndToEnd|Program)([A-Z]|$)|^Tour_|^DocsRecipe$")
    set(cost 60)
  endif()
  if(cost GREATER 0)
    set_tests_properties("${suite}" PROPERTIES COST ${cost})
  endif()
  # The suites that each run a whole appliance with a push and a recording run one at a time:
  # several of them on two busy cores start their programs slower than the supervisor's 10 s
  # heartbeat rule allows, and it restarts them over and over.
  # A whole appliance on two busy cores takes its time: the control program's restart suite took
  # 792 s of the 900 allowed there.
  if(suite MATCHES "^Appliance")
    set_tests_properties("${suite}" PROPERTIES RESOURCE_LOCK appliance TIMEOUT 1500)
  endif()
endforeach()
