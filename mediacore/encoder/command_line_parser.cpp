/*
 * Registers command-line options, runs the reading step bound to each word and prints the help
 * lists. Registration stores one option per alias, plus a help line and a section under the name
 * as declared. parse() queues the arguments in a member deque, and a step takes its value from
 * that same queue through popWord(), so whatever a step leaves is the next word to be interpreted.
 * An option must be registered before its word is reached, and warnDeprecated() reports what the
 * latest parse() collected.
 */
#include "mediacore/encoder/command_line_parser.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <typeindex>
#include <utility>

const char* const deprecatedSectionTitle = "Deprecated";

namespace {

constexpr size_t kUsageNameColumns = 24;

// The type texts of the value types; the parser asks only for the signed 32-bit one, whose text
// ends in a comma (so its message shows two commas in a row).
template <typename T>
std::string type_name_for() {
    std::vector<std::pair<std::type_index, std::string>> names = {
        {typeid(int8_t), "int8_t,"},       {typeid(uint8_t), "uint8_t,"},
        {typeid(int16_t), "int16_t,"},     {typeid(uint16_t), "uint16_t,"},
        {typeid(int32_t), "int32_t,"},     {typeid(uint32_t), "uint32_t,"},
        {typeid(int64_t), "AL_64S"},       {typeid(uint64_t), "AL_64U"},
        {typeid(float), "float"},          {typeid(double), "double"},
        {typeid(uint8_t*), " (AL_VADDR)"}, {typeid(uint32_t), " (AL_PADDR)"},
    };
    std::string text;
    // Every matching entry is appended, not just the first: int32_t gives "int32_t,", while
    // uint32_t matches two entries and would give "uint32_t, (AL_PADDR)".
    for (const auto& entry : names)
        if (entry.first == std::type_index(typeid(T))) text += entry.second;
    return text;
}

// A name without a comma comes back as a single alias; "-i,--input" gives "-i" and "--input".
// Spaces around a comma are kept and become part of the alias.
std::vector<std::string> split_aliases(const std::string& name) {
    std::vector<std::string> aliases;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type comma = name.find(',', start);
        aliases.push_back(name.substr(start, comma - start));
        if (comma == std::string::npos) return aliases;
        start = comma + 1;
    }
}

std::string json_escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out;
}

void put_line(const std::string& line) {
    std::cout << line << '\n' << std::flush;
}

}  // namespace

int parseIntWord(const std::string& word) {
    const char* text = word.c_str();
    // A lower-case "0x" is read as hexadecimal after it; anything else by its own prefix.
    const bool lower_hex = word.size() >= 2 && word[0] == '0' && word[1] == 'x';
    const char* start = lower_hex ? text + 2 : text;
    char* end = nullptr;
    // strtol reports overflow through errno and does not clear it, so an old error would make a
    // good number fail.
    errno = 0;
    const long value = std::strtol(start, &end, lower_hex ? 16 : 0);
    // These tests refuse a word without digits, trailing characters as in "12k", a value too large
    // for long, and one that fits a 64-bit long but not an int. "0x1F" gives 31 and "010" gives 8.
    const bool ok =
        end != start && *end == '\0' && errno == 0 && value >= INT_MIN && value <= INT_MAX;
    if (!ok)
        throw std::runtime_error("Expected an " + type_name_for<int32_t>() + ", got '" + word +
                                 "'");
    return static_cast<int>(value);
}

std::string formatUsageLine(const std::string& name, const std::string& typeText,
                            const std::string& description) {
    std::string head = name;
    if (!typeText.empty()) head += " <" + typeText + ">";
    // Padding only lengthens the text: "-i <string>" is 11 characters and gets 13 spaces, while a
    // longer head keeps its length and pushes its description to the right.
    if (head.size() < kUsageNameColumns) head.resize(kUsageNameColumns, ' ');
    return head + " " + description;
}

CommandLineParser::CommandLineParser() : onOptionParsed([](std::string) {}) {}

CommandLineParser::CommandLineParser(std::function<void(std::string)> hook)
    : onOptionParsed(std::move(hook)) {}

void CommandLineParser::fail(const std::string& message) {
    throw std::runtime_error(message);
}

void CommandLineParser::startSection(const std::string& title) {
    currentSection = title;
}

void CommandLineParser::startDeprecatedSection() {
    currentSection = deprecatedSectionTitle;
}

// Aliases serve the lookup, the name as declared serves the help: "-i,--input" makes two entries
// in options but one help line. Only the first character of the whole name decides between option
// and positional.
void CommandLineParser::addOption(const std::string& name, const CommandLineOption& option) {
    if (is_named(name)) {
        for (const std::string& alias : split_aliases(name)) {
            options[alias] = option;
            sectionByName[alias] = currentSection;
        }
    } else {
        positionals.push_back(option);
    }
    usageByName[name] = option.usageLine;
    sectionByName[name] = currentSection;
    displayOrder.push_back(name);
}

void CommandLineParser::add(const std::string& name, const std::string& typeText,
                            const std::string& description, std::function<void(std::string)> step) {
    CommandLineOption option;
    option.parser = std::move(step);
    option.typeText = typeText;
    option.usageLine = formatUsageLine(name, typeText, description);
    option.description = description;
    addOption(name, option);
}

void CommandLineParser::addString(const std::string& name, std::string* target,
                                  const std::string& description) {
    // An option passes its own word, which starts with '-', so the value is the next word; a
    // positional passes the value itself.
    add(name, "string", description,
        [this, target](std::string word) { *target = is_named(word) ? popWord() : word; });
}

void CommandLineParser::addCustom(const std::string& name, std::function<void(std::string)> step,
                                  const std::string& description, const std::string& typeText) {
    add(name, typeText, description, std::move(step));
}

bool CommandLineParser::parse(int argc, char const* const* argv) {
    usedDeprecated.clear();
    for (int i = 1; i < argc; ++i)
        words.emplace_back(argv[i]);
    while (!words.empty()) {
        const std::string word = words.front();
        words.pop_front();
        if (is_named(word)) {
            const auto found = options.find(word);
            if (found == options.end())
                fail("Unknown option: '" + word + "', use --help to get help");
            // The title is compared by content, and the word is stored as typed, so an option used
            // twice is listed twice.
            if (sectionByName[word] == deprecatedSectionTitle) usedDeprecated.push_back(word);
            // The hook sees every option word before its value is read (the encoder uses it to
            // insist that the settings file comes first).
            onOptionParsed(word);
            // A copy: the reading step may register or replace options.
            const std::function<void(std::string)> step = found->second.parser;
            step(word);
        } else {
            if (positionals.empty())
                fail("Too many positional arguments. Can't interpret '" + word +
                     "', use -h to get help");
            // Copied before pop_front() destroys the original. An option with takesAll stays in
            // front and receives every later positional word.
            const CommandLineOption option = positionals.front();
            if (!option.takesAll) positionals.pop_front();
            option.parser(word);
        }
    }
    return !usedDeprecated.empty();
}

// Takes the next word whatever it looks like, so a value may begin with '-': after an integer
// option, "-5" is read as minus five, not looked up as an option.
std::string CommandLineParser::popWord() {
    if (words.empty()) fail("Unexpected end of command line, use -h to get help");
    std::string word = words.front();
    words.pop_front();
    return word;
}

int CommandLineParser::popInt() {
    return parseIntWord(popWord());
}

// Options print in registration order, with a heading whenever the section changes. The shown
// title starts empty, so options added before the first section get no heading; an untitled one
// after a titled one throws, when the earlier lines are already out.
void CommandLineParser::usage() const {
    std::string shown;
    for (const std::string& name : displayOrder) {
        const std::string& section = sectionByName.at(name);
        if (section != shown) {
            shown = section;
            if (section.empty())
                fail(
                    "If a section has been started, you can't go back to the general section. "
                    "(For display reasons)");
            put_line("");
            put_line("  [" + section + "]");
        }
        put_line("  " + usageByName.at(name));
    }
}

// Walks options rather than displayOrder, so each alias gets its own object, sorted by name, and
// positionals do not appear.
void CommandLineParser::usageJson() const {
    std::string out = "[\n";
    bool first = true;
    for (const auto& entry : options) {
        if (!first) out += ", \n";
        first = false;
        out += "{\n";
        out += "\"name\":\"" + entry.first + "\",\n";
        out += "\"type\":\"" + json_escaped(entry.second.typeText) + "\",\n";
        out += "\"description\":\"" + json_escaped(entry.second.description) + "\",\n";
        out += "\"section\":\"" + sectionByName.at(entry.first) + "\"\n";
        out += "}";
    }
    out += "\n]\n";
    std::cout << out << std::flush;
}

void CommandLineParser::warnDeprecated() const {
    std::string out = "Warning, usage of the following deprecated options:\n";
    for (const std::string& word : usedDeprecated)
        out += "  " + options.at(word).usageLine + "\n";
    out += "\n";
    std::cout << out << std::flush;
}
