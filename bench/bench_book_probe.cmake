# The program bench_book starts over and over; it is no benchmark itself. It
# carries the window's pictures as `book` does.
if(VESKOR_WITH_QT)
    add_executable(bench_book_probe ${CMAKE_CURRENT_SOURCE_DIR}/bench_book_probe.cpp)
    target_link_libraries(bench_book_probe PRIVATE project_options textbook_ui)
    book_attach_pictures(bench_book_probe)
endif()
