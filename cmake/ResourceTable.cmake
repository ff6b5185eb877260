# The web application compiled into the shell library: a generator turns web/resources.txt and
# web/plugins.txt into a table of entries and an assembler file that includes each file's bytes.
# The same step writes the libraries' licence document. It runs on every build and rewrites its outputs only when something changed.
enable_language(ASM)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(resource_out ${CMAKE_BINARY_DIR}/generated/shell)
add_custom_target(resource_table ALL
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/GenerateResourceTable.py
            --source ${CMAKE_SOURCE_DIR} --out ${resource_out}
    # The licences of those libraries, beside the program where the licenses route reads them.
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/GenerateLicenses.py
            --source ${CMAKE_SOURCE_DIR} --out ${CMAKE_BINARY_DIR}/res/licenses/licenses.json
    BYPRODUCTS ${resource_out}/ResourceTable.cpp ${resource_out}/ResourceData.S
               ${CMAKE_BINARY_DIR}/res/licenses/licenses.json
    COMMENT "Resource table"
    VERBATIM)
target_sources(quennix_shell PRIVATE ${resource_out}/ResourceTable.cpp ${resource_out}/ResourceData.S)
add_dependencies(quennix_shell resource_table)
target_include_directories(quennix_shell PRIVATE ${CMAKE_BINARY_DIR}/generated)
