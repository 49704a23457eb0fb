/*
 * Checks the command line parser from registration to help text. Options are registered with a
 * target variable or a step of their own, parse then walks the words from left to right and runs
 * the step of each option, and the tests look at the targets, the error texts or the captured
 * standard output. A parser keeps state between calls: positional options stay used up after a
 * parse, while the list of deprecated options is emptied by the next one. Sections apply to the
 * options registered after them, so the order of registration matters.
 */
#include "mediacore/encoder/command_line_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs the parser over words given without argv[0].
bool parse_words(CommandLineParser& parser, std::vector<std::string> words) {
    // The first entry takes the place of the program name, which the parser skips. The pointers
    // refer to the strings in words, which live until parse returns.
    std::vector<const char*> argv{"app"};
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    return parser.parse(static_cast<int>(argv.size()), argv.data());
}

// Gives the message of a runtime_error, or an empty string if nothing is thrown; exceptions of
// other types pass through and fail the test.
std::string error_of(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(ParseIntWord, AcceptedAndRefusedWords) {
    // The prefix picks the base: 0x is hexadecimal and a leading 0 octal, so 010 is 8. A space in
    // front is accepted, one behind is not, as the refused words below show.
    const struct {
        const char* word;
        int value;
    } accepted[] = {{"42", 42},
                    {"0x1F", 31},
                    {"0X1F", 31},
                    {"010", 8},
                    {"-0x10", -16},
                    {" 7", 7},
                    {"0x7FFFFFFF", INT32_MAX},
                    {"-2147483648", INT32_MIN}};
    for (const auto& c : accepted)
        EXPECT_EQ(parseIntWord(c.word), c.value) << c.word;

    // 08 fails because 8 is no octal digit. 0x80000000 is 2147483648, one above INT32_MAX, and is
    // refused instead of wrapping to a negative number.
    for (const char* word :
         {"08", "12abc", "7 ", "0x", "2147483648", "0x80000000", "-2147483649", "", "abc"})
        EXPECT_EQ(error_of([&] { parseIntWord(word); }),
                  std::string("Expected an int32_t,, got '") + word + "'")
            << word;
}

TEST(CommandLineParserTest, IntegersAreStoredAtTheTargetsWidth) {
    CommandLineParser p;
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    int16_t s16 = 0;
    uint32_t u32 = 0;
    int i32 = 0;
    unsigned long u64 = 0;
    p.addInt("--u8", &u8, "");
    p.addInt("--u16", &u16, "");
    p.addInt("--s16", &s16, "");
    p.addInt("--u32", &u32, "");
    p.addInt("--i32", &i32, "");
    p.addInt("--u64", &u64, "");
    // Each value is read as an int32_t and then cut or widened to its target: 300 is 256 + 44, so
    // a uint8_t keeps 44, and -1 fills all bits of the unsigned targets, the 64-bit one included.
    parse_words(p, {"--u8", "300", "--u16", "-1", "--s16", "-2", "--u32", "-1", "--i32", "-5",
                    "--u64", "-1"});
    EXPECT_EQ(u8, 44);
    EXPECT_EQ(u16, 65535);
    EXPECT_EQ(s16, -2);
    EXPECT_EQ(u32, 0xFFFFFFFFu);
    EXPECT_EQ(i32, -5);
    EXPECT_EQ(u64, ~0ul);
    // The int32_t range holds whatever the target is: 2147483648 would fit into the 64-bit
    // variable but is still refused.
    EXPECT_EQ(error_of([&] {
                  parse_words(p, {"--u64", "2147483648"});
              }),
              "Expected an int32_t,, got '2147483648'");
}

TEST(CommandLineParserTest, WordsAreReadLeftToRightAndValuesAreNeverOptions) {
    CommandLineParser p;
    int n = 0;
    std::string text;
    bool flag = false;
    p.addInt("--n", &n, "");
    p.addString("--text", &text, "");
    p.addFlag("--flag", &flag, "", true);
    // The word after --text is its value even though it looks like an option, and --help isn't
    // registered here at all. In the same way -5 is read as the second value of --n.
    parse_words(p, {"--n", "1", "--text", "--help", "--n", "-5", "--flag"});
    EXPECT_EQ(n, -5);  // the later option wins
    EXPECT_EQ(text, "--help");
    EXPECT_TRUE(flag);
}

TEST(CommandLineParserTest, Errors) {
    // A word that begins with a dash is looked up as an option, even a lone "-" or "--". Other
    // words, the empty one included, count as positional, and none is registered in these cases.
    const struct {
        std::vector<std::string> words;
        const char* message;
    } cases[] = {
        {{"--nope"}, "Unknown option: '--nope', use --help to get help"},
        {{"-"}, "Unknown option: '-', use --help to get help"},
        {{"--"}, "Unknown option: '--', use --help to get help"},
        {{"word"}, "Too many positional arguments. Can't interpret 'word', use -h to get help"},
        {{""}, "Too many positional arguments. Can't interpret '', use -h to get help"},
        {{"--n"}, "Unexpected end of command line, use -h to get help"},
        {{"--text"}, "Unexpected end of command line, use -h to get help"},
        {{"--custom"}, "Unexpected end of command line, use -h to get help"},
        {{"--n", "x"}, "Expected an int32_t,, got 'x'"},
    };
    for (const auto& c : cases) {
        // A new parser for each case, so that nothing is left over from a parse that ended in an
        // error.
        CommandLineParser p;
        int n = 0;
        std::string text;
        unsigned custom = 0;
        p.addInt("--n", &n, "");
        p.addString("--text", &text, "");
        // The function turns the option's value into what is stored, here the length of the word.
        // The value is fetched before the function runs, so a missing one gives the same error as
        // for the built-in kinds.
        p.setCustom_<unsigned>(
            "--custom", &custom, [](std::string w) { return static_cast<unsigned>(w.size()); }, "",
            "len");
        EXPECT_EQ(error_of([&] { parse_words(p, c.words); }), c.message);
    }

    // A flag's step used positionally, and a flag as the last word.
    CommandLineParser p;
    bool flag = false;
    // A name without a dash registers a positional option. The flag's step then receives "value"
    // itself and refuses it, because a flag has no use for a plain word.
    p.addFlag("pos", &flag, "", true);
    EXPECT_EQ(error_of([&] { parse_words(p, {"value"}); }), "word must be an option");
    CommandLineParser q;
    q.addFlag("--last", &flag, "", true);
    // A flag takes no value, so being the last word is no error for it.
    EXPECT_EQ(error_of([&] { parse_words(q, {"--last"}); }), "");
}

TEST(CommandLineParserTest, PositionalOptionsAreTakenInOrder) {
    CommandLineParser p;
    int first = 0;
    std::string second;
    p.addInt("first", &first, "");
    p.addString("second", &second, "");
    parse_words(p, {"0x10", "name"});
    EXPECT_EQ(first, 16);
    EXPECT_EQ(second, "name");
    // A second parse on the same parser: both positional options were used up by the first one and
    // aren't offered again, so the extra word is one too many.
    EXPECT_EQ(error_of([&] { parse_words(p, {"more"}); }),
              "Too many positional arguments. Can't interpret 'more', use -h to get help");
}

TEST(CommandLineParserTest, AliasesSelectOneOptionAndTheStepSeesTheWordAsTyped) {
    CommandLineParser p;
    std::vector<std::string> seen;
    // Both names lead to the same step, which is given the word that was typed and so can tell
    // them apart.
    p.addCustom(
        "--help,-h", [&](std::string w) { seen.push_back(w); }, "Show this help", "");
    parse_words(p, {"-h", "--help"});
    EXPECT_EQ(seen, (std::vector<std::string>{"-h", "--help"}));

    testing::internal::CaptureStdout();
    p.usage();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  --help,-h                Show this help\n");

    testing::internal::CaptureStdout();
    p.usageJson();
    // The help text has one line for the option with both names, while the JSON list has an entry
    // for each name.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[\n{\n\"name\":\"--help\",\n\"type\":\"\",\n\"description\":\"Show this help\",\n"
              "\"section\":\"\"\n}, \n{\n\"name\":\"-h\",\n\"type\":\"\",\n\"description\":\"Show "
              "this help\",\n\"section\":\"\"\n}\n]\n");
}

TEST(CommandLineParserTest, HelpWithSectionsAndTheSectionError) {
    CommandLineParser p;
    int n = 0;
    std::string s;
    bool b = false;
    p.addInt("--count,-c", &n, "How many");
    // Applies to the options registered from here on; --count came earlier and stays in the
    // general part, which has no title.
    p.startSection("Video");
    p.addString("--name", &s, "A \"quoted\" name");
    p.setCustom_<int>(
        "--a-very-long-option-name", &n, [](std::string) { return 1; }, "Long", "enum");
    p.startDeprecatedSection();
    p.addFlag("--old", &b, "Old flag", true);

    testing::internal::CaptureStdout();
    p.usage();
    // Name and type are padded to 24 characters and followed by a space.
    // "--a-very-long-option-name <enum>" has 32, so it only pushes its own description to the
    // right.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  --count,-c <number>      How many\n"
              "\n"
              "  [Video]\n"
              "  --name <string>          A \"quoted\" name\n"
              "  --a-very-long-option-name <enum> Long\n"
              "\n"
              "  [Deprecated]\n"
              "  --old                    Old flag\n");

    testing::internal::CaptureStdout();
    p.usageJson();
    const std::string json = testing::internal::GetCapturedStdout();
    // The quotes inside the description must be escaped in the JSON, while the help text above
    // prints them as they are.
    EXPECT_NE(json.find("\"description\":\"A \\\"quoted\\\" name\",\n\"section\":\"Video\""),
              std::string::npos);
    // Ascending byte order of the aliases: "--a-very..." < "--count" < "--name" < "--old" < "-c".
    EXPECT_LT(json.find("--a-very"), json.find("\"--count\""));
    EXPECT_LT(json.find("\"--old\""), json.find("\"-c\""));

    // A general-section option after a titled one: the lines before are written, then the error.
    p.startSection("");
    p.addFlag("--late", &b, "Late", true);
    testing::internal::CaptureStdout();
    // Going back to the general section is accepted at registration and refused only when the help
    // is printed. error_of catches the exception, so the capture started above is still ended
    // properly.
    const std::string error = error_of([&] { p.usage(); });
    const std::string written = testing::internal::GetCapturedStdout();
    EXPECT_EQ(error,
              "If a section has been started, you can't go back to the general section. (For "
              "display reasons)");
    EXPECT_NE(written.find("--old"), std::string::npos);
}

TEST(CommandLineParserTest, DeprecatedOptionsAreCountedAndListedEachTime) {
    CommandLineParser p;
    bool b = false;
    int n = 0;
    p.addInt("--n", &n, "");
    p.startDeprecatedSection();
    p.addFlag("--old", &b, "Old flag", true);
    EXPECT_FALSE(parse_words(p, {}));
    // The result tells whether a deprecated option was used. Each use is recorded, so giving --old
    // twice lists it twice below.
    EXPECT_TRUE(parse_words(p, {"--old", "--n", "1", "--old"}));
    testing::internal::CaptureStdout();
    p.warnDeprecated();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning, usage of the following deprecated options:\n"
              "  --old                    Old flag\n"
              "  --old                    Old flag\n\n");
    EXPECT_FALSE(parse_words(p, {"--n", "2"}));  // emptied at every parse
}

TEST(CommandLineParserTest, TheHookSeesEachOptionWordBeforeItsValueIsRead) {
    std::vector<std::string> order;
    std::string cfg;
    int n = 0;
    // The hook is called with each option word before that option's step. An exception from it
    // ends the parse, so the step doesn't run and the value isn't read.
    CommandLineParser p([&](std::string word) {
        // The encoder refuses a settings file after another option in its hook.
        if (word == "-cfg" && !order.empty()) throw std::runtime_error("-cfg must come first");
        order.push_back("hook " + word);
    });
    // A custom step is given only the option word and fetches its value itself with popWord, so
    // the order list shows that the hook came first.
    p.addCustom(
        "-cfg",
        [&](std::string) {
            cfg = p.popWord();
            order.push_back("read " + cfg);
        },
        "settings file", "string");
    p.addInt("--n", &n, "");
    parse_words(p, {"-cfg", "a.cfg", "--n", "3"});
    EXPECT_EQ(order, (std::vector<std::string>{"hook -cfg", "read a.cfg", "hook --n"}));

    // Emptied so that --n is the first entry of the second run; -cfg then finds the list filled
    // and is refused.
    order.clear();
    EXPECT_EQ(error_of([&] {
                  parse_words(p, {"--n", "1", "-cfg", "b.cfg"});
              }),
              "-cfg must come first");
    // The step for -cfg never ran the second time, so b.cfg wasn't read and the old value stands.
    EXPECT_EQ(cfg, "a.cfg");
}

TEST(CommandLineParserTest, RegisteringAgainReplacesTheOptionAndListsItTwice) {
    CommandLineParser p;
    int a = 0, b = 0;
    p.addInt("--x", &a, "first");
    // The second registration takes over the name, so the value goes to b and a stays 0. The help
    // list keeps both entries, and both show the option now registered under the name, so "second"
    // is printed twice.
    p.addInt("--x", &b, "second");
    parse_words(p, {"--x", "7"});
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 7);
    testing::internal::CaptureStdout();
    p.usage();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  --x <number>             second\n  --x <number>             second\n");
}

}  // namespace
