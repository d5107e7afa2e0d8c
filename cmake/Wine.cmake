# dirpeek_wine_fixture(): tests "wine_start" and "wine_stop" that bracket, as
# the CTest fixture "wine", every test that runs a program under Wine: one
# Wine server for the whole run. And "wine64_start" and "wine64_stop", the
# fixture "wine64", for the tests that run it under the 64-bit prefix too,
# with its own server.
function(dirpeek_wine_fixture)
  set(script ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh)
  add_test(NAME wine_start COMMAND ${script} --start)
  add_test(NAME wine_stop COMMAND ${script} --stop)
  set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
  add_test(NAME wine64_start COMMAND ${script} --win64 --start)
  add_test(NAME wine64_stop COMMAND ${script} --win64 --stop)
  set_tests_properties(wine64_start PROPERTIES FIXTURES_SETUP wine64 TIMEOUT 300)
  set_tests_properties(wine64_stop PROPERTIES FIXTURES_CLEANUP wine64)
endfunction()
