# The platform's benchmark: the time from a write on a pseudo-terminal to
# the receiver's NewReading, at the line rates of 4800 and 921600 baud,
# and the main loop's wake-ups while the receiver idles.
add_executable(bench_platform
  ${CMAKE_CURRENT_SOURCE_DIR}/platform_latency.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/serial_pty.cpp)
target_include_directories(bench_platform PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform)
target_link_libraries(bench_platform PRIVATE trevanqo_platform benchmark::benchmark util)
