# From a program's start to its first question on screen, against a bare window;
# both sides are started as programs (bench_startup_probe).
if(VESKOR_WITH_QT)
    add_executable(bench_startup ${src})
    target_link_libraries(bench_startup PRIVATE project_options testing_core platform common_ui
                          common test_support Qt6::Widgets benchmark::benchmark)
    target_compile_definitions(bench_startup PRIVATE
                               STARTUP_PROBE="$<TARGET_FILE:bench_startup_probe>")
    add_dependencies(bench_startup bench_startup_probe)
endif()
