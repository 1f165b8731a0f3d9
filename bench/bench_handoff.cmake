# From the click on a test link in the textbook to the testing module's first
# question on the screen, against the module's own start with the test in
# place: `book` and `veskor` themselves on an X display.
if(VESKOR_WITH_QT AND BENCH_SCREEN_FOUND)
    add_executable(bench_handoff ${src})
    target_link_libraries(bench_handoff PRIVATE project_options textbook_core common test_support
                          benchmark::benchmark PkgConfig::BENCH_SCREEN)
    target_compile_definitions(bench_handoff PRIVATE BOOK_PROGRAM="$<TARGET_FILE:book>")
    add_dependencies(bench_handoff book)
endif()
