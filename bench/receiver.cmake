# The receiver's benchmark: framing plus decoding of a mixed stream, the
# pure functions and the whole receiver, with the allocations per sentence.
add_executable(bench_receiver ${CMAKE_CURRENT_SOURCE_DIR}/receiver_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/allocation_count.cpp)
target_link_libraries(bench_receiver PRIVATE trevanqo_receiver benchmark::benchmark)
