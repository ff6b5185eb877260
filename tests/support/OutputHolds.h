// A death test's check of what the ended program wrote: one text that must be there, one that must not.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

namespace testsupport
{

class OutputHolds : public ::testing::MatcherInterface<const std::string&>
{
public:
    OutputHolds(std::string wanted, std::string unwanted) : wanted_(std::move(wanted)), unwanted_(std::move(unwanted))
    {
    }
    bool MatchAndExplain(const std::string& output, ::testing::MatchResultListener* listener) const override
    {
        if (output.find(wanted_) == std::string::npos)
            return *listener << "which lacks the text", false;
        if (!unwanted_.empty() && output.find(unwanted_) != std::string::npos)
            return *listener << "which holds \"" << unwanted_ << "\"", false;
        return true;
    }
    void DescribeTo(std::ostream* out) const override
    {
        *out << "holds \"" << wanted_ << "\"";
        if (!unwanted_.empty())
            *out << " and not \"" << unwanted_ << "\"";
    }

private:
    std::string wanted_;
    std::string unwanted_;
};

// EXPECT_EXIT(statement, predicate, outputHolds("...", "...")).
inline ::testing::Matcher<const std::string&> outputHolds(std::string wanted, std::string unwanted = "")
{
    return ::testing::MakeMatcher(new OutputHolds(std::move(wanted), std::move(unwanted)));
}

} // namespace testsupport
