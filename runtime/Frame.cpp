#include "runtime/Browser.h"

#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

namespace client
{

void Frame::SetElementAttribute(const std::string& elementId, const std::string& attribute, const std::string& value,
                                std::function<void()> done)
{
    // JSON string literals read back as the same text in script.
    const auto literal = [](const std::string& text) { return boost::json::serialize(boost::json::string(text)); };
    ExecuteJavaScriptThen("document.getElementById(" + literal(elementId) + ")?.setAttribute(" + literal(attribute) +
                              "," + literal(value) + ");",
                          std::move(done));
}

} // namespace client
