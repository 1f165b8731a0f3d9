# The program the start-up benchmark starts over and over; it is no benchmark itself.
if(VESKOR_WITH_QT)
    add_executable(bench_startup_probe ${src})
    target_link_libraries(bench_startup_probe PRIVATE project_options testing_ui testing_core
                          platform common_ui common Qt6::Widgets)
endif()
