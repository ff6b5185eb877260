// The web application's files as compiled into the program, each with its resource id.
// The table is generated at build time from web/resources.txt and web/plugins.txt.
#pragma once

#include <cstddef>
#include <vector>

namespace client
{

struct Resource
{
    const char* path; // relative to the page root "/Quennix/"
    int id;
    const unsigned char* data; // null when the entry has no bytes in the program
    std::size_t size;
    bool missing; // listed with bytes, but the file was not there when the program was built
};

// Every entry, in manifest order.
const std::vector<Resource>& resourceList();

// The entry with this id that has bytes, or null (the embedded-resource lookup by id).
const Resource* findResource(int id);

} // namespace client
