# The soak: millions of lines, good sentences and noise, through the real
# serial path (pseudo-terminal, termios control, GLib fd watch, framing,
# decoding, events), checking one event per good sentence and flat
# resident memory. A bench program, not part of the test run:
#   bench_soak [LINES]      (default 10 000 000)
find_package(Threads REQUIRED)
add_executable(bench_soak
  ${CMAKE_CURRENT_SOURCE_DIR}/soak.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/soak_stream.cpp
  ${PROJECT_SOURCE_DIR}/tests/robustness/pty_receiver.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/serial_pty.cpp)
target_include_directories(bench_soak PRIVATE
  ${PROJECT_SOURCE_DIR}/tests/robustness ${PROJECT_SOURCE_DIR}/tests/platform)
target_link_libraries(bench_soak PRIVATE trevanqo_platform Threads::Threads util)
