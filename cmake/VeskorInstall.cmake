# The installed layout: the testing module with what lies next to it.
#
#   bin/veskor      the testing module
#   bin/veskor.dll  the same program, which the textbook builder writes into
#                   each textbook program it makes, so the textbook can run
#                   its tests
#   bin/book.dll    the viewer template of the textbook builder
#   bin/lumbra.dll  the report library, loaded from the program's folder
#   bin/libbz2.dll  the compression library, looked for in the program's folder
#   bin/about.dll   the about-data file
#   bin/book        the demo textbook viewer with everything it carries
#
# The programs carry their resources appended to the file: they are copied as
# they are (install(PROGRAMS)), never stripped or relinked.
if(NOT VESKOR_WITH_QT)
    return()
endif()

function(veskor_install_layout)
    set(bin bin)
    install(PROGRAMS $<TARGET_FILE:veskor> DESTINATION ${bin})
    install(PROGRAMS $<TARGET_FILE:veskor> DESTINATION ${bin} RENAME veskor.dll)
    install(PROGRAMS $<TARGET_FILE:book_template> DESTINATION ${bin})
    install(PROGRAMS $<TARGET_FILE:lumbra> DESTINATION ${bin} RENAME lumbra.dll)
    install(FILES ${PROJECT_BINARY_DIR}/textbook/ui/res/about.dll DESTINATION ${bin})
    if(BOOK_LIBBZ2)
        get_filename_component(libbz2_real ${BOOK_LIBBZ2} REALPATH)
        install(PROGRAMS ${libbz2_real} DESTINATION ${bin} RENAME libbz2.dll)
    endif()
    if(TARGET book)
        install(PROGRAMS $<TARGET_FILE:book> DESTINATION ${bin})
    endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL veskor_install_layout)
