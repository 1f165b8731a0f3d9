# The end of a test: the book record's registry append; needs the window library.
if(VESKOR_WITH_QT)
    add_executable(bench_finish ${src})
    target_link_libraries(bench_finish PRIVATE project_options testing_ui testing_core platform
                          common test_support benchmark::benchmark)
endif()
