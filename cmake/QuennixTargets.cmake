# Helpers that turn a source folder into a library or a test program.
# Sources are found by folder, so adding a file needs no edit here.

# quennix_library(name DIRS dir... [EXCLUDE file...] [LIBS lib...])
# Each library gets an include root of its own in the build tree, holding only links to its own source
# folders: it sees its own headers and those of the libraries it links, so an include of an upper layer's
# header fails to build.
function(quennix_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;LIBS" ${ARGN})
    set(sources "")
    set(root ${CMAKE_BINARY_DIR}/include/${name})
    file(MAKE_DIRECTORY ${root})
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
        list(APPEND sources ${found})
        file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${root}/${dir} SYMBOLIC)
    endforeach()
    foreach(skip IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${skip})
    endforeach()
    if(sources)
        add_library(${name} STATIC ${sources})
        set(scope PUBLIC)
    else()
        add_library(${name} INTERFACE)
        set(scope INTERFACE)
    endif()
    target_include_directories(${name} ${scope} ${root})
    target_link_libraries(${name} ${scope} ${ARG_LIBS})
endfunction()

# quennix_gtest(name DIRS dir... LIBS lib...): one GoogleTest program for a folder of tests.
function(quennix_gtest name)
    cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
    set(sources "")
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
        list(APPEND sources ${found})
    endforeach()
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE
        QUENNIX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUENNIX_BINARY_DIR="${CMAKE_BINARY_DIR}")
    include(GoogleTest)
    # Tests that start Chromium have "InChromium" in their names: each counts as two processors, so that
    # CTest never runs more browsers at once than half its job slots.
    foreach(kind IN ITEMS browser other)
        if(kind STREQUAL "browser")
            set(filter "*InChromium*")
            set(processors 2)
        else()
            set(filter "-*InChromium*")
            set(processors 1)
        endif()
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER ${filter}
            PROPERTIES LABELS ${name} PROCESSORS ${processors} ${QUENNIX_TEST_PROPERTIES})
    endforeach()
endfunction()

# What every test gets: the build folder, and temporary folders inside it that the test_folders fixture
# empties before the run and removes after it, so that a test cut off by its time limit leaves nothing.
set(QUENNIX_TEST_TMPDIR ${CMAKE_BINARY_DIR}/tmp)
set(QUENNIX_TEST_PROPERTIES
    ENVIRONMENT "QUENNIX_BINARY_DIR=${CMAKE_BINARY_DIR}"
    ENVIRONMENT_MODIFICATION "TMPDIR=set:${QUENNIX_TEST_TMPDIR}"
    FIXTURES_REQUIRED test_folders)
