# The NMEA layer: ns per sentence of each decoder and of the epoch
# assembler, with the allocations per sentence (the goal is 0).
add_executable(bench_nmea ${CMAKE_CURRENT_SOURCE_DIR}/nmea_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/allocation_count.cpp)
target_link_libraries(bench_nmea PRIVATE trevanqo_nmea benchmark::benchmark)
