# One test executable per area. Every test runs offscreen; widget tests pass
# QT_MAIN to get a main() that makes the QApplication first.
find_package(GTest REQUIRED)
include(GoogleTest)

# Sanitized programs run several times slower: the whole-table tests (every
# byte of a stream damaged in turn) need more than the usual limit.
if(VESKOR_SANITIZE)
    set(VESKOR_TEST_TIMEOUT 1500)
else()
    set(VESKOR_TEST_TIMEOUT 300)
endif()

function(veskor_add_gtest name)
    cmake_parse_arguments(ARG "QT_MAIN" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE project_options GTest::gtest GTest::gmock ${ARG_LIBS})
    if(ARG_QT_MAIN)
        target_link_libraries(${name} PRIVATE veskor_qt_test_main)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    target_compile_definitions(${name} PRIVATE
        VESKOR_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
        VESKOR_BUILD_DIR="${PROJECT_BINARY_DIR}")
    # Value-parameterised suites name their cases (tests/support/CaseNames.h):
    # ctest takes those names, not the printed bytes of the parameter.
    gtest_discover_tests(${name}
        NO_PRETTY_VALUES
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                   TIMEOUT ${VESKOR_TEST_TIMEOUT})
endfunction()
