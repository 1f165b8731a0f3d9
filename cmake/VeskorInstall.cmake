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
#
# The build tree's testing module (build/testing/veskor) has the same
# neighbours: building it, or the viewer that carries it, lays veskor.dll,
# lumbra.dll, libbz2.dll, about.dll and book.dll beside it. So every file of
# the layout is built by the viewer's target alone (scripts/run.sh) as by the
# whole build.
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

function(veskor_place_neighbours)
    set(dir ${PROJECT_BINARY_DIR}/testing)
    add_custom_command(
        OUTPUT ${dir}/lumbra.dll
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:lumbra> ${dir}/lumbra.dll
        DEPENDS lumbra
        COMMENT "Placing lumbra.dll beside the testing module"
        VERBATIM)
    set(neighbours ${dir}/lumbra.dll)
    if(BOOK_LIBBZ2)
        get_filename_component(libbz2_real ${BOOK_LIBBZ2} REALPATH)
        add_custom_command(
            OUTPUT ${dir}/libbz2.dll
            COMMAND ${CMAKE_COMMAND} -E copy ${libbz2_real} ${dir}/libbz2.dll
            DEPENDS ${libbz2_real}
            COMMENT "Placing libbz2.dll beside the testing module"
            VERBATIM)
        list(APPEND neighbours ${dir}/libbz2.dll)
    endif()
    add_custom_target(veskor_neighbours DEPENDS ${neighbours})
    # about.dll is placed by the viewer's folder, which writes it; book.dll
    # is the viewer template, built into this folder; veskor.dll is copied
    # by the program's own folder after each link.
    add_dependencies(veskor_neighbours veskor_about_library book_template)
    add_dependencies(veskor veskor_neighbours)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL veskor_place_neighbours)
