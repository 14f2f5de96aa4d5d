# Tests of the network ports: the address forms, and the port map's
# control on loopback TCP, UDP and GPS daemon peers of the tests' own,
# through the real GLib loop.
file(GLOB NETWORK_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/network_*.cpp)
add_executable(platform_network_tests ${NETWORK_TEST_SOURCES}
  ${CMAKE_CURRENT_SOURCE_DIR}/serial_pty.cpp)
target_link_libraries(platform_network_tests PRIVATE trevanqo_platform GTest::gtest_main util)
gtest_discover_tests(platform_network_tests TEST_PREFIX "platform." DISCOVERY_TIMEOUT 30)
