# The answer panels need the widget library and the test helpers of Qt.
if(VESKOR_WITH_QT)
    add_executable(bench_panels ${src})
    target_link_libraries(bench_panels PRIVATE project_options testing_ui testing_core platform
                          common_ui common Qt6::Test benchmark::benchmark)
endif()
