# The viewer's contents tree switched to the tests view and back, against its
# build at the book's start: the window itself, in this process, offscreen.
if(VESKOR_WITH_QT)
    add_executable(bench_book_tree ${src})
    target_link_libraries(bench_book_tree PRIVATE project_options textbook_ui textbook_core
                          platform common test_support benchmark::benchmark)
    book_attach_pictures(bench_book_tree)
endif()
