#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

// Names for the cases of a parameterised suite, made of what the case says rather than of its bytes, so that a
// name reads and stays the same from build to build. gtest takes letters, digits and '_' only.
namespace caseName {

// A label in words, run together with each word begun in capitals: "empty list, first page" is
// EmptyListFirstPage. Anything but a letter or a digit only parts words.
inline std::string fromWords(std::string_view label)
{
    std::string name;
    bool wordStart = true;
    for (const char c : label) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u)) {
            wordStart = true;
            continue;
        }
        name += wordStart ? char(std::toupper(u)) : c;
        wordStart = false;
    }
    return name.empty() ? std::string("Unnamed") : name;
}

// A literal input, every character of it kept: letters and digits as they are, the rest spelled, so that inputs
// that differ only in a space or a sign still have names of their own. "+120" is Plus120, "\t " TabSpace and ""
// Empty.
inline std::string fromLiteral(std::string_view text)
{
    if (text.empty())
        return "Empty";
    static constexpr std::pair<char, const char *> spelled[] = {
        {' ', "Space"}, {'\t', "Tab"}, {'\n', "LineBreak"}, {'+', "Plus"}, {'-', "Minus"}, {'.', "Dot"},
        {',', "Comma"}, {':', "Colon"}, {'"', "Quote"}, {'[', "Open"}, {']', "Close"}, {'_', "_"}};
    std::string name;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const auto *spelling = std::find_if(std::begin(spelled), std::end(spelled), [c](const auto &s) { return s.first == c; });
        if (std::isalnum(u))
            name += c;
        else if (spelling != std::end(spelled))
            name += spelling->second;
        else
            name += "Char" + std::to_string(unsigned(u));
    }
    return name;
}

} // namespace caseName

// The generator for a table whose rows carry their label in words in a member `name`.
struct NameFromWords
{
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case> &info) const
    {
        return caseName::fromWords(info.param.name);
    }
};
