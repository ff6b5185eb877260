# Compiler, warnings, ccache and sanitizers shared by every target.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

add_compile_options(-Wall -Wextra)
if(QUENNIX_WERROR)
    add_compile_options(-Werror)
endif()

# Relative paths in the cache keys let a fresh clone in another folder reuse the cache.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# The programs carry much debug information: lld links them in about a quarter of the default linker's
# time; gold (which comes with binutils) where lld is missing.
find_program(QUENNIX_LLD ld.lld)
if(QUENNIX_LLD)
    add_link_options(-fuse-ld=lld)
else()
    add_link_options(-fuse-ld=gold)
endif()

set(QUENNIX_SANITIZE "" CACHE STRING "Sanitizer to build with (thread, address, undefined)")
if(QUENNIX_SANITIZE)
    add_compile_options(-fsanitize=${QUENNIX_SANITIZE} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${QUENNIX_SANITIZE})
    if(QUENNIX_SANITIZE STREQUAL "thread")
        # Asio's uses of std::atomic_thread_fence, which ThreadSanitizer does not model: GCC warns about each,
        # and the CI build, which turns warnings into errors, would stop.
        add_compile_options(-Wno-tsan)
        # Its reports need only functions and line tables: a unity group of the tests compiles in three quarters
        # of the processor time with -g1, into a third of the object, and links faster.
        add_compile_options(-g1)
    endif()
endif()
