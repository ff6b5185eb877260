# cmake -DFOLDER=<path> -DACTION=reset|remove -P TestFolders.cmake: empties or removes the tests'
# temporary folder (the test_folders fixture).
file(REMOVE_RECURSE ${FOLDER})
if(ACTION STREQUAL "reset")
    file(MAKE_DIRECTORY ${FOLDER})
endif()
