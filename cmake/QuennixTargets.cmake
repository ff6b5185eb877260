# Helpers that turn a source folder into a library or a test program.
# Sources are found by folder, so adding a file needs no edit here.

# Unity builds: most of the compile time goes to the same headers (Boost, GoogleTest) parsed again for every
# file, so each library and test program compiles its files in groups of up to QUENNIX_UNITY_SIZE, one
# translation unit each (written by quennix_unity_groups below; -DQUENNIX_UNITY=OFF compiles file by file).
# The groups come from cmake/UnityGroups.py at configure time: the target's files in path order (a group
# may span folders), and a file joins a group only if none of its file-local names (anonymous namespace,
# `static` at namespace scope, macros it leaves defined) is file-local in another member too, since in one
# translation unit they would clash or, worse, overload each other silently; nor may it meet a name declared
# by a header that only another member includes; and it must have every file-scope using-directive of the
# earlier members (a directive reaches every later file of the group). A new file regroups its target when
# CMake re-runs (the source globs trigger that); an edited file that now clashes is caught before anything
# compiles: the check below recomputes the groups on every build, fails if they changed, and the next build
# configures again with the new groups. Rules for code: keep file-local helpers in the anonymous namespace,
# leave no macro defined at the end of a .cpp file, and include every header a file uses, as it must also
# compile alone (-DQUENNIX_UNITY=OFF).
option(QUENNIX_UNITY "Compile each target's files in unity groups" ON)
set(QUENNIX_UNITY_SIZE 16 CACHE STRING "Most files in one unity group")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QUENNIX_UNITY_STAMP ${CMAKE_BINARY_DIR}/unity/regroup.stamp)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/unity)
if(NOT EXISTS ${QUENNIX_UNITY_STAMP})
    file(TOUCH ${QUENNIX_UNITY_STAMP})
endif()
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUENNIX_UNITY_STAMP})

function(quennix_unity target)
    if(NOT QUENNIX_UNITY)
        return()
    endif()
    # The files the target has now (not those generated later), grouped at the end of the directory, once
    # every file has its properties (a file may be kept out of the groups).
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    set_property(TARGET ${target} PROPERTY QUENNIX_UNITY_SOURCES ${sources})
    cmake_language(EVAL CODE "cmake_language(DEFER CALL quennix_unity_groups ${target})")
endfunction()

# The groups' translation units are written here rather than by CMake's UNITY_BUILD, whose units include
# their members by absolute path: a clone in another folder would then find none of them in the compiler
# cache's direct mode. These include their members by a path relative to the unit, the same in every clone.
function(quennix_unity_groups target)
    get_target_property(sources ${target} QUENNIX_UNITY_SOURCES)
    set(members "")
    foreach(file IN LISTS sources)
        get_source_file_property(skip ${file} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
        if(NOT skip)
            list(APPEND members ${file})
        endif()
    endforeach()
    set(groups ${CMAKE_BINARY_DIR}/unity/${target}.groups)
    set(command ${CMAKE_SOURCE_DIR}/cmake/UnityGroups.py ${groups} ${QUENNIX_UNITY_SIZE} ${members})
    execute_process(COMMAND ${Python3_EXECUTABLE} ${command} COMMAND_ERROR_IS_FATAL ANY)
    file(STRINGS ${groups} rows)
    set(folder ${CMAKE_BINARY_DIR}/unity/${target})
    set(names "")
    foreach(row IN LISTS rows)
        list(GET row 0 file)
        list(GET row 1 group)
        file(RELATIVE_PATH path ${folder} ${file})
        string(APPEND unit_${group} "#include \"${path}\"\n")
        list(APPEND names ${group})
        set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    endforeach()
    list(REMOVE_DUPLICATES names)
    foreach(group IN LISTS names)
        # Written only when its text changes, so that a configure run recompiles nothing by itself.
        file(CONFIGURE OUTPUT ${folder}/${group}.cxx CONTENT "${unit_${group}}")
        target_sources(${target} PRIVATE ${folder}/${group}.cxx)
    endforeach()
    # Types of the anonymous namespace in an included .cpp file are what GCC warns of here; they stay local.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    add_custom_target(${target}_unity_check
        COMMAND ${Python3_EXECUTABLE} ${command} --check ${QUENNIX_UNITY_STAMP}
        COMMENT "Checking the unity groups of ${target}" VERBATIM)
    add_dependencies(${target} ${target}_unity_check)
endfunction()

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
    if(sources)
        quennix_unity(${name})
    endif()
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
    # The tests' own code is neither measured nor shipped: unoptimised, it compiles in half the processor time.
    # The libraries under test keep their optimisation.
    target_compile_options(${name} PRIVATE -O0)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} quennix_build_paths GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    quennix_unity(${name})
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
