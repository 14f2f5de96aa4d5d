# The reading's benchmark: navigation, XML, Equals and Copy_To, typed and
# through the dispatch interface, with the allocations of each call.
add_executable(bench_reading ${CMAKE_CURRENT_SOURCE_DIR}/reading_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/allocation_count.cpp)
target_link_libraries(bench_reading PRIVATE trevanqo_reading benchmark::benchmark)
