# The side-by-side comparison (bench/compare/run): the receiver listening
# on a device for the serial-path timing, and the late-bound navigation
# calls whose typed counterparts bench_reading times.
add_executable(bench_compare_receiver ${CMAKE_CURRENT_SOURCE_DIR}/compare/receiver_listener.cpp)
target_link_libraries(bench_compare_receiver PRIVATE trevanqo_platform)

add_executable(bench_compare_late_bound ${CMAKE_CURRENT_SOURCE_DIR}/compare/late_bound_navigation.cpp)
target_link_libraries(bench_compare_late_bound PRIVATE trevanqo_reading benchmark::benchmark)

# The floor of serving clients (bench/compare/serve_path.py): poll, read,
# and one send() per client per report.
add_executable(bench_compare_send_floor ${CMAKE_CURRENT_SOURCE_DIR}/compare/send_floor.cpp)

# The machine's floors beside them: a serial receiver that only polls and
# reads, and a line count by read() and memchr().
add_executable(bench_floor_receiver ${CMAKE_CURRENT_SOURCE_DIR}/compare/floor_receiver.c)
add_executable(bench_floor_lines ${CMAKE_CURRENT_SOURCE_DIR}/compare/floor_lines.c)
