# The page's media folders beside the program, served under "/img/", "/models/" and "/fonts/": res/img and
# res/models (the 3D model widget's models) from the repository, res/fonts from the npm font packages as
# res/fonts.txt lists them.
set(page_media_commands
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/res/img ${CMAKE_BINARY_DIR}/res/img
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/res/models ${CMAKE_BINARY_DIR}/res/models
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/res/fonts)
file(STRINGS ${CMAKE_SOURCE_DIR}/res/fonts.txt font_lines REGEX "^[^#]")
foreach(line IN LISTS font_lines)
    string(REGEX REPLACE "^([^ ]+) +([^ ]+)$" "\\1;\\2" pair "${line}")
    list(GET pair 0 font_name)
    list(GET pair 1 font_source)
    list(APPEND page_media_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different
        ${CMAKE_SOURCE_DIR}/node_modules/${font_source} ${CMAKE_BINARY_DIR}/res/fonts/${font_name})
endforeach()
add_custom_target(page_media ALL ${page_media_commands} VERBATIM)
