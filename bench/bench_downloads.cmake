# The downloads against a hostile server: peak memory and the end of each
# flow, every case a start of bench_downloads_probe.
if(VESKOR_WITH_QT)
    add_executable(bench_downloads ${src})
    target_link_libraries(bench_downloads PRIVATE project_options testing_core common
                          test_support Qt6::Network benchmark::benchmark)
    target_compile_definitions(bench_downloads PRIVATE
                               DOWNLOADS_PROBE="$<TARGET_FILE:bench_downloads_probe>")
    add_dependencies(bench_downloads bench_downloads_probe)
endif()
