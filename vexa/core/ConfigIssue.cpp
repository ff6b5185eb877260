/*
 * Builds an issue with or without a channel mask; which constructor is used decides what
 * hasChannelMask() reports.
 */
#include "vexa/core/ConfigIssue.h"

#include <utility>

namespace vexa
{

ConfigIssue::ConfigIssue(ConfigOption id, std::string description)
    : m_id(id), m_description(std::move(description)), m_hasChannelMask(false)
{
}

ConfigIssue::ConfigIssue(ConfigOption id, std::string description, const ChannelMask& channelMask)
    : m_id(id), m_description(std::move(description)), m_hasChannelMask(true), m_channelMask(channelMask)
{
}

} // namespace vexa
