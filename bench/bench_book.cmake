# The viewer from its start to the first page shown, against reading the file
# and showing one local page in a bare web view: both are program starts of
# bench_book_probe; the row with the carried programs takes them from `book`.
# With the X libraries of bench/ScreenBench.h, `book` itself is also timed to
# its page on a screen.
if(VESKOR_WITH_QT)
    add_executable(bench_book ${CMAKE_CURRENT_SOURCE_DIR}/bench_book.cpp)
    target_link_libraries(bench_book PRIVATE project_options textbook_core common test_support
                          benchmark::benchmark)
    target_compile_definitions(bench_book PRIVATE
                               BOOK_PROBE="$<TARGET_FILE:bench_book_probe>"
                               BOOK_PROGRAM="$<TARGET_FILE:book>")
    if(BENCH_SCREEN_FOUND)
        target_link_libraries(bench_book PRIVATE PkgConfig::BENCH_SCREEN)
        target_compile_definitions(bench_book PRIVATE BOOK_ON_SCREEN=1)
    endif()
    add_dependencies(bench_book bench_book_probe book)
endif()
