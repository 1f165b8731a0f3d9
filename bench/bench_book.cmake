# The viewer from container to first page shown, against reading the file and
# showing one local page in a bare web view; needs the window library.
if(VESKOR_WITH_QT)
    add_executable(bench_book ${CMAKE_CURRENT_SOURCE_DIR}/bench_book.cpp)
    target_link_libraries(bench_book PRIVATE project_options textbook_ui test_support
                          benchmark::benchmark)
endif()
