# veskor_attach_resources(TARGET tgt RESOURCES "TYPE:NAME=FILE" ... [DEPENDS targets...])
#
# After every link of tgt, the resource packer writes the listed files into the
# program file as its resources (TYPE is RCDATA, BITMAP or a number; NAME as the
# program looks it up). FILE may be relative to the calling folder or a
# generator expression such as $<TARGET_FILE:other>; list such targets under
# DEPENDS so that they are built first. A changed FILE relinks tgt, so the
# program never carries stale resources.
function(veskor_attach_resources)
    cmake_parse_arguments(ARG "" "TARGET" "RESOURCES;DEPENDS" ${ARGN})
    if(NOT ARG_TARGET OR NOT ARG_RESOURCES)
        message(FATAL_ERROR "veskor_attach_resources: TARGET and RESOURCES are required")
    endif()
    set(specs)
    foreach(res IN LISTS ARG_RESOURCES)
        if(NOT res MATCHES "^([A-Za-z0-9]+):([^=]+)=(.+)$")
            message(FATAL_ERROR "veskor_attach_resources: bad resource '${res}' (want TYPE:NAME=FILE)")
        endif()
        set(type "${CMAKE_MATCH_1}")
        set(name "${CMAKE_MATCH_2}")
        set(file "${CMAKE_MATCH_3}")
        if(NOT file MATCHES "^\\$<" AND NOT IS_ABSOLUTE "${file}")
            set(file "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
        endif()
        list(APPEND specs "${type}:${name}=${file}")
        set_property(TARGET ${ARG_TARGET} APPEND PROPERTY LINK_DEPENDS "${file}")
    endforeach()
    add_custom_command(TARGET ${ARG_TARGET} POST_BUILD
        COMMAND respack $<TARGET_FILE:${ARG_TARGET}> $<TARGET_FILE:${ARG_TARGET}> ${specs}
        COMMENT "Attaching resources to ${ARG_TARGET}"
        VERBATIM)
    add_dependencies(${ARG_TARGET} respack ${ARG_DEPENDS})
endfunction()
