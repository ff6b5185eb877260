/*
 * Builds an identifier's display name from three lookup tables, for the kind, the value and the
 * specifier, each returning null where it has no entry. An unknown kind returns early, so its
 * specifier is not shown.
 */
#include "vexa/inertial/AdditionalIdentifier.h"

#include "vexa/core/Utils.h"
#include "vexa/inertial/GyxChannelNames.h"

namespace vexa
{

std::string AdditionalIdentifier::name(bool useValueNames) const
{
    const char* kindName = GyxIdentifierKindNames::find(type);
    if (kindName == nullptr)
        return "unknownId_" + std::to_string(value);
    std::string text = std::string(kindName) + "_" + std::to_string(value);
    // The value's name replaces both kind and number, while a specifier is still appended to it.
    if (useValueNames)
        if (const char* valueName = GyxIdentifierValueNames::find(type, value))
            text = valueName;
    if (const char* specifierText = GyxIdentifierSpecifierNames::find(specifier, value, type))
        text += std::string("_") + specifierText + "_" + std::to_string(specifier);
    Utils::sanitizeName(text);
    return text;
}

std::optional<std::string> AdditionalIdentifier::specifierName() const
{
    if (const char* text = GyxIdentifierSpecifierNames::find(specifier, value, type))
        return std::string(text);
    return std::nullopt;
}

bool AdditionalIdentifier::hasSpecifierName() const
{
    return GyxIdentifierSpecifierNames::find(specifier, value, type) != nullptr;
}

} // namespace vexa
