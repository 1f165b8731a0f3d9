# From the downloaded "tree.bin" to the chooser shown, against unpacking the
# file and showing a bare window of the chooser's size; both in one process
# (the widget library, on an X display of its own or offscreen).
if(VESKOR_WITH_QT AND BENCH_SCREEN_FOUND)
    add_executable(bench_chooser ${src})
    target_link_libraries(bench_chooser PRIVATE project_options testing_ui testing_core platform
                          common_ui common test_support Qt6::Widgets benchmark::benchmark
                          PkgConfig::BENCH_SCREEN)
endif()
