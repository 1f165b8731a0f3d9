# The program carries a 4 MiB resource, read back from its own file and from a
# copy of that file.
set(_bench_res "${CMAKE_CURRENT_BINARY_DIR}/bench_resource_4m.bin")
if(NOT EXISTS "${_bench_res}")
    string(REPEAT "0123456789abcdef" 262144 _bench_bytes)
    file(WRITE "${_bench_res}" "${_bench_bytes}")
endif()
add_executable(bench_resources ${src})
target_link_libraries(bench_resources PRIVATE project_options common test_support
                      benchmark::benchmark)
veskor_attach_resources(TARGET bench_resources RESOURCES "RCDATA:TEST1=${_bench_res}")
