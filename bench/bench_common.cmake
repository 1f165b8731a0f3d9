# The shared units measured against the libraries they stand beside: zlib's
# crc32 and a direct libbz2 call (linked here only, never by the programs).
add_executable(bench_common ${CMAKE_CURRENT_SOURCE_DIR}/bench_common.cpp)
target_link_libraries(bench_common PRIVATE project_options common z bz2 benchmark::benchmark)
