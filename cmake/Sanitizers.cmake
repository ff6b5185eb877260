# The sanitizer builds beside the plain one, each in a build folder of its own:
#  - QUENNIX_SANITIZE=address,undefined (`make asan`): any report of either sanitizer ends the process that
#    made it and fails the run, so a finding cannot scroll past in a passing run;
#  - QUENNIX_FUZZ=ON (`make fuzz`, clang only): every library gets libFuzzer's coverage hooks and both
#    sanitizers, and fuzz/ builds the fuzzers instead of their replay tests.
option(QUENNIX_FUZZ "Build the libFuzzer targets of fuzz/ (needs clang)" OFF)

if(QUENNIX_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
endif()
# GCC's flow analysis takes AddressSanitizer's instrumented code for reads of values never set
# (-Wmaybe-uninitialized inside the standard library's regex); the plain build keeps the warning.
if(QUENNIX_SANITIZE MATCHES "address" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
endif()

if(QUENNIX_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "QUENNIX_FUZZ needs clang (configure with CC=clang CXX=clang++)")
    endif()
    # clang 14 cannot assemble the function-type checks of some of Asio's templates ("Cannot represent a
    # difference across sections"), so that one check is left out. Line tables are enough for the reports,
    # and -O1 keeps the sanitized build of the libraries affordable.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                        -fno-sanitize-recover=undefined -fno-omit-frame-pointer -O1 -gline-tables-only)
    add_link_options(-fsanitize=address,undefined)
endif()
