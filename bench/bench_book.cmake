# The viewer from its start to the first page shown, against reading the file
# and showing one local page in a bare web view: both are program starts of
# bench_book_probe; the row with the carried programs takes them from `book`.
if(VESKOR_WITH_QT)
    add_executable(bench_book ${CMAKE_CURRENT_SOURCE_DIR}/bench_book.cpp)
    target_link_libraries(bench_book PRIVATE project_options textbook_core common test_support
                          benchmark::benchmark)
    target_compile_definitions(bench_book PRIVATE
                               BOOK_PROBE="$<TARGET_FILE:bench_book_probe>"
                               BOOK_PROGRAM="$<TARGET_FILE:book>")
    add_dependencies(bench_book bench_book_probe book)
endif()
