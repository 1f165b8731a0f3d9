# The program the downloads benchmark starts for each case; it is no benchmark itself.
if(VESKOR_WITH_QT)
    add_executable(bench_downloads_probe ${src})
    target_link_libraries(bench_downloads_probe PRIVATE project_options testing_ui testing_core
                          platform common_ui common Qt6::Widgets)
endif()
