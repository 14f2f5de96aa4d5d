# The component's benchmark: late-bound gets by name and by identifier,
# Distance_To through dispatch, and event delivery to 1 and 10 sinks.
add_executable(bench_component ${CMAKE_CURRENT_SOURCE_DIR}/component_bench.cpp)
target_include_directories(bench_component PRIVATE ${PROJECT_SOURCE_DIR}/tests/receiver ${PROJECT_SOURCE_DIR}/tests/component)
target_link_libraries(bench_component PRIVATE trevanqo_component receiver_fakes benchmark::benchmark)

# The registration store under 8 writing threads (bench/store_stress.cpp).
add_executable(store_stress ${CMAKE_CURRENT_SOURCE_DIR}/store_stress.cpp)
target_link_libraries(store_stress PRIVATE trevanqo_automation ${CMAKE_DL_LIBS})
target_compile_definitions(store_stress PRIVATE TREVANQO_SERVER="$<TARGET_FILE:trevanqo_server>")
add_dependencies(store_stress trevanqo_server)

# The calls of bench/binding_cost, counted under callgrind and timed.
add_executable(bench_binding_calls ${CMAKE_CURRENT_SOURCE_DIR}/binding_calls.cpp)
target_link_libraries(bench_binding_calls PRIVATE trevanqo_reading)
