# The rich-text reader and the Qt adapter, measured against Qt's own HTML import of
# the same content; needs the widget library.
if(VESKOR_WITH_QT)
    add_executable(bench_rtf ${CMAKE_CURRENT_SOURCE_DIR}/bench_rtf.cpp)
    target_link_libraries(bench_rtf PRIVATE project_options common common_ui benchmark::benchmark)
endif()
