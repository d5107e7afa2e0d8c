# dirpeek_wine_fixture(): tests "wine_start" and "wine_stop" that bracket, as
# the CTest fixture "wine", every test that runs a program under Wine: one
# Wine server for the whole run.
function(dirpeek_wine_fixture)
  set(script ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh)
  add_test(NAME wine_start COMMAND ${script} --start)
  add_test(NAME wine_stop COMMAND ${script} --stop)
  set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
endfunction()
