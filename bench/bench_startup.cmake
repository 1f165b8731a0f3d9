# From a program's start to its first question on screen, against a bare window;
# both sides are started as programs: bench_startup_probe, and `veskor` itself
# on an X display.
if(VESKOR_WITH_QT AND BENCH_SCREEN_FOUND)
    add_executable(bench_startup ${src})
    target_link_libraries(bench_startup PRIVATE project_options testing_core platform common_ui
                          common test_support Qt6::Widgets benchmark::benchmark
                          PkgConfig::BENCH_SCREEN)
    target_compile_definitions(bench_startup PRIVATE
                               STARTUP_PROBE="$<TARGET_FILE:bench_startup_probe>"
                               VESKOR_PROGRAM="$<TARGET_FILE:veskor>")
    add_dependencies(bench_startup bench_startup_probe veskor)
endif()
