// The command-line parser of the encoder and decoder applications: declared options (each bound to
// the variable it writes), an argument vector read strictly left to right, and the help lists.
//
// One parser lives for one run of its application on the thread that runs it; the option targets
// belong to the caller and must outlive parse(). A reading step holds the parser's address, so a
// parser is not moved after the first registration. Errors are std::runtime_error with the exact
// texts the command lines print; the parser catches none of them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

// The title of the deprecated section, shared by every parser.
extern const char* const deprecatedSectionTitle;

struct CommandLineOption {
    std::function<void(std::string)> parser;  // called with the word that selected the option
    std::string typeText;                     // "number", "string", "" for flags, or the caller's
    std::string usageLine;
    std::string description;
    bool takesAll = false;  // positional only: stays at the head of the queue
};

// "Expected an int32_t,, got '<word>'" unless the word is a whole signed 32-bit integer (decimal,
// 0x/0X hexadecimal, leading-0 octal, optional sign, leading white space skipped).
int parseIntWord(const std::string& word);

// The help line of an option: the name and " <type>" left-aligned in 24 columns, a space and the
// description.
std::string formatUsageLine(const std::string& name, const std::string& typeText,
                            const std::string& description);

class CommandLineParser {
  public:
    CommandLineParser();
    explicit CommandLineParser(std::function<void(std::string)> onOptionParsed);
    CommandLineParser(const CommandLineParser&) = delete;
    CommandLineParser& operator=(const CommandLineParser&) = delete;

    void startSection(const std::string& title);
    void startDeprecatedSection();

    // One name, or aliases separated by commas (each beginning with '-'); a name without '-' is a
    // positional option.
    void addOption(const std::string& name, const CommandLineOption& option);

    template <typename T>
    void addFlag(const std::string& name, T* target, const std::string& description, T value) {
        add(name, "", description, [target, value](const std::string& word) {
            if (word.rfind('-', 0) != 0) fail("word must be an option");
            *target = value;
        });
    }

    template <typename T>
    void addInt(const std::string& name, T* target, const std::string& description) {
        add(name, "number", description, [this, target](std::string word) {
            const int value = is_named(word) ? popInt() : parseIntWord(word);
            store_int(target, value);
        });
    }

    void addString(const std::string& name, std::string* target, const std::string& description);

    template <typename T>
    void setCustom_(const std::string& name, T* target, std::function<T(std::string)> converter,
                    const std::string& description, const std::string& typeText) {
        add(name, typeText, description, [this, target, converter](std::string word) {
            *target = converter(is_named(word) ? popWord() : word);
        });
    }

    void addCustom(const std::string& name, std::function<void(std::string)> step,
                   const std::string& description, const std::string& typeText);

    // Reads argv[1..argc-1]; true when a deprecated option was used.
    bool parse(int argc, char const* const* argv);
    std::string popWord();
    int popInt();

    void usage() const;
    void usageJson() const;
    void warnDeprecated() const;

  private:
    [[noreturn]] static void fail(const std::string& message);
    static bool is_named(const std::string& word) { return word.rfind('-', 0) == 0; }
    void add(const std::string& name, const std::string& typeText, const std::string& description,
             std::function<void(std::string)> step);

    // Stored at the target's width: low bits for 8 and 16 bits, the bit pattern for 32 bits,
    // sign-extended for 64 bits.
    template <typename T>
    static void store_int(T* target, int value) {
        static_assert(std::is_integral<T>::value, "integer targets only");
        if (sizeof(T) >= sizeof(int64_t))
            *target = static_cast<T>(static_cast<int64_t>(value));
        else
            *target = static_cast<T>(static_cast<typename std::make_unsigned<T>::type>(value));
    }

    std::map<std::string, CommandLineOption> options;
    std::map<std::string, std::string> usageByName;
    std::map<std::string, std::string> sectionByName;
    std::string currentSection;
    std::vector<std::string> displayOrder;
    std::deque<CommandLineOption> positionals;
    std::deque<std::string> words;
    std::function<void(std::string)> onOptionParsed;
    std::vector<std::string> usedDeprecated;
};
