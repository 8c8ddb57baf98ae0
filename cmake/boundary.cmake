# The engine's catch-all, proven: the real extern "C" entry linked with a stand-in driver that
# fails on demand (throws, runs out of memory, makes a token the compiler cannot take). A
# test-only build: the shipped entry has no hook for this.
#
# The stand-in defines `qv::instrument` and `qv::expand_text_body`, so that the archive's driver
# and text-body objects are never pulled in.
add_executable(boundary_tests ${CMAKE_CURRENT_LIST_DIR}/boundary/catch_all_test.cpp)
target_link_libraries(boundary_tests PRIVATE quorvel_engine GTest::gtest GTest::gtest_main)
gtest_discover_tests(boundary_tests WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} DISCOVERY_TIMEOUT 60)
