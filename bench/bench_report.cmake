# Opening the personal report window; needs the report library and the toolkit.
if(VESKOR_WITH_QT)
    add_executable(bench_report ${CMAKE_CURRENT_SOURCE_DIR}/bench_report.cpp)
    target_link_libraries(bench_report PRIVATE project_options lumbra_core test_support
                          benchmark::benchmark)
endif()
