/*
 * Each lookup checks that the member exists and has the expected type before reading it, so
 * incomplete messages yield fallbacks instead of exceptions.
 */
#include "runtime/devtools/ProtocolJson.h"

namespace client::protocol
{

std::string text(const boost::json::object& object, std::string_view key)
{
    if (const auto* value = object.if_contains(key); value && value->is_string())
        return std::string(value->get_string());
    return {};
}

std::int64_t integer(const boost::json::object& object, std::string_view key, std::int64_t fallback)
{
    if (const auto* value = object.if_contains(key))
    {
        // Boost.JSON stores a number as one of three kinds, and each accessor accepts only its
        // own.
        if (value->is_int64())
            return value->as_int64();
        if (value->is_uint64())
            return static_cast<std::int64_t>(value->as_uint64());
        // The cast cuts toward zero: 2.7 gives 2, -2.7 gives -2.
        if (value->is_double())
            return static_cast<std::int64_t>(value->as_double());
    }
    return fallback;
}

const boost::json::object& member(const boost::json::object& object, std::string_view key)
{
    // Static because a reference to it is returned; a local would dangle.
    static const boost::json::object empty;
    if (const auto* value = object.if_contains(key); value && value->is_object())
        return value->get_object();
    return empty;
}

bool flag(const boost::json::object& object, std::string_view key)
{
    const auto* value = object.if_contains(key);
    // No conversion: 1 or "true" reads as false.
    return value && value->is_bool() && value->as_bool();
}

} // namespace client::protocol
