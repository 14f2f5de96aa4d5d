# Tests of the Linux platform: the settings parser, the termios serial
# control on pseudo-terminals through the real GLib loop, fault injection
# through the OS seam, the timer and the clock, and the receiver end to end.
file(GLOB SERIAL_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/serial_*.cpp)
add_executable(platform_serial_tests ${SERIAL_TEST_SOURCES})
target_link_libraries(platform_serial_tests PRIVATE trevanqo_platform GTest::gtest_main util)
target_compile_definitions(platform_serial_tests PRIVATE
  TREVANQO_EXPECT_GTK=$<IF:$<TARGET_EXISTS:trevanqo_gtk>,1,0>)
gtest_discover_tests(platform_serial_tests TEST_PREFIX "platform." DISCOVERY_TIMEOUT 30)
