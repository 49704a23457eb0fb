/*
 * Parses settings text into a ConfigFile, statement by statement. A section header changes the
 * parser's current section; a "key = value" line gathers its tokens up to the line end, finds the
 * key there and lets that entry's parse closure write the field. The closures are bound to records
 * inside one process-wide catalogue, so a lease moves the caller's records in under a mutex and
 * moves them back at the end. In strict mode the first error ends the parse; otherwise it is
 * printed to stderr and the next statement follows.
 */
#include "mediacore/encoder/config/cfg_parser.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "mediacore/encoder/config/cfg_populate.h"

namespace {

// A NUL byte inside the text, shown as "\0" so that the message does not end at it.
CfgTextError nul_byte_error(Token token) {
    token.text = "\\0";
    return CfgTextError(TokenError(token, "NUL byte in the settings text").what());
}

// Counts the insertions, deletions and substitutions that turn a into b, keeping only two rows of
// the table. "widht" against "width" gives 2, since a swap of neighbours counts as two
// substitutions.
size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
    // Row for an empty a: reaching the first j characters of b takes j insertions.
    for (size_t j = 0; j <= b.size(); ++j)
        prev[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t subst = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, subst});
        }
        // The finished row becomes prev, which is why the result is read from prev after the loop.
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

// Appends the pending dynamic input once its file name, width and height are all given.
void close_dynamic_input(CfgParser& state, ConfigFile& settings) {
    // With one of the three missing, nothing is appended and the flags stay as they are.
    if (!state.pending_file_set || !state.pending_width_set || !state.pending_height_set) return;
    DynamicInput input = state.pending_input;
    // Format and frame rate are taken from the main input as it stands at this moment, so a later
    // change to it does not reach inputs already appended.
    input.fourcc = settings.input_fourcc;
    input.frame_rate = settings.input_frame_rate;
    settings.dynamic_inputs.push_back(input);
    // Only the flags are cleared; pending_input keeps its values, and fields the next input does
    // not set carry over.
    state.pending_file_set = state.pending_width_set = state.pending_height_set = 0;
}

// The key catalogue, built once per process. Its entries are bound to the two records held here;
// a parse copies the caller's records in, parses, and copies them back (also after an error, so
// that the statements before it stay applied). One parse at a time uses it.
struct SharedCatalogue {
    ConfigFile settings;
    CfgParser state;
    ConfigParser parser;
    std::mutex lock;
    SharedCatalogue() { cfg_populate_all(parser, settings, state); }
};

// Initialising a function-local static is thread-safe, so two first parses at once still build a
// single catalogue.
SharedCatalogue& shared_catalogue() {
    static SharedCatalogue* const catalogue = new SharedCatalogue;  // never destroyed
    return *catalogue;
}

// Holds the shared records for one parse and hands the results back when it ends.
class CatalogueLease {
  public:
    CatalogueLease(CfgParser& state, ConfigFile& settings)
        : shared_(shared_catalogue()), hold_(shared_.lock), state_(state), settings_(settings) {
        // Move assignment replaces the contents but leaves the two records at their addresses,
        // which the entries' pointers need. Until the lease ends the caller's own records are
        // moved-from and must not be read.
        shared_.settings = std::move(settings);
        shared_.state = std::move(state);
        // The previous parse may have ended in another section.
        shared_.parser.current_section = GLOBAL;
    }
    // The body runs before hold_ is destroyed, so the results are handed back while the mutex is
    // still held.
    ~CatalogueLease() {
        settings_ = std::move(shared_.settings);
        state_ = std::move(shared_.state);
    }
    CatalogueLease(const CatalogueLease&) = delete;
    CatalogueLease& operator=(const CatalogueLease&) = delete;

    ConfigParser& parser() { return shared_.parser; }
    ConfigFile& settings() { return shared_.settings; }
    CfgParser& state() { return shared_.state; }

  private:
    // Must stay declared before hold_: members are initialised in this order, and hold_ locks the
    // mutex inside shared_. The mutex is not recursive, so an entry's parse operation must not
    // start another parse on the same thread.
    SharedCatalogue& shared_;
    std::lock_guard<std::mutex> hold_;
    CfgParser& state_;
    ConfigFile& settings_;
};

}  // namespace

// Header names must match exactly, case included, unlike keys. GLOBAL has no header, so a text
// cannot return to it once it has entered another section.
void cfg_find_section(ConfigParser& parser, const std::string& name) {
    static const std::pair<const char*, Section> kHeaders[] = {
        {"INPUT", INPUT},
        {"DYNAMIC_INPUT", DYNAMIC_INPUT},
        {"OUTPUT", OUTPUT},
        {"SETTINGS", SETTINGS},
        {"RUN", RUN},
        {"TRACE", TRACE},
        {"RATE_CONTROL", RATE_CONTROL},
        {"GOP", GOP},
        {"HARDWARE", HARDWARE},
    };
    for (const auto& h : kHeaders) {
        if (name == h.first) {
            parser.current_section = h.second;
            return;
        }
    }
    // Set before the throw, so that a permissive parse does not apply the keys that follow to the
    // section before.
    parser.current_section = UNKNOWN_SECTION;
    throw std::runtime_error("Section [" + name + "] doesn't exist");
}

// Builds the hint for an unknown key: the closest name in the current section and, if another
// section has the very same name, that section too. With several such sections the last in
// catalogue order is named. It throws instead when the current section is not in the catalogue.
std::string cfg_suggest_identifier(ConfigParser& parser, const std::string& name) {
    std::string hint;
    for (const auto& section : parser.catalogue)
        for (const auto& entry : section.second)
            if (entry.first == name)
                hint = name + " but in section [" + cfg_section_name(section.first) + "]";

    const auto current = parser.catalogue.find(parser.current_section);
    if (current == parser.catalogue.end())
        throw std::runtime_error("The section (" + cfg_section_name(parser.current_section) +
                                 ") doesn't have any identifiers");
    std::string closest;
    size_t best = 0;
    bool first = true;
    for (const auto& entry : current->second) {
        const size_t d = edit_distance(entry.first, name);
        // A tie keeps the earlier entry, which is the first in alphabetical order.
        if (first || d < best) {
            best = d;
            closest = entry.first;
            first = false;
        }
    }
    if (!hint.empty()) return closest + ", or " + hint;
    return closest;
}

// Looks the key up in the current section only and runs its parse operation on the value tokens.
// Errors from that operation are rethrown with the key's name in front.
void cfg_find_identifier(ConfigParser& parser, const Token& key, Tokens& value) {
    const auto section = parser.catalogue.find(parser.current_section);
    SettingEntry* entry = nullptr;
    if (section != parser.catalogue.end()) {
        const auto it = section->second.find(cfg_lower(key.text));
        if (it != section->second.end()) entry = &it->second;
    }
    if (!entry)
        throw TokenError(key, "unknown identifier", cfg_suggest_identifier(parser, key.text));
    try {
        entry->parse(value);
    } catch (const CfgRangeError& e) {
        throw CfgTextError("while parsing identifier " + key.text + ": " + e.what());
    } catch (const std::out_of_range&) {
        throw TokenError(key, "unknown identifier", cfg_suggest_identifier(parser, key.text));
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("while parsing identifier " + key.text + ": " + e.what());
    }
}

void cfg_parse_text(CfgParser& caller_state, const std::string& text, ConfigFile& caller_settings,
                    std::ostream& /*out*/, bool trace) {
    CatalogueLease lease(caller_state, caller_settings);
    ConfigParser& parser = lease.parser();
    ConfigFile& settings = lease.settings();
    CfgParser& state = lease.state();
    cfg_tokenizer tokenizer(text, trace);

    // Tokens that start neither a header nor a key, such as the end of a blank line, match no
    // branch below and are passed over.
    for (Token t = cfg_next_token(tokenizer); t.kind != EndOfFile; t = cfg_next_token(tokenizer)) {
        try {
            if (cfg_is_nul_token(t)) throw nul_byte_error(t);
            if (t.kind == OpenBracket) {
                const Token name = cfg_next_token(tokenizer);
                const Token close = cfg_next_token(tokenizer);
                // Both tokens have been taken by now, and the bracket is checked first: a header
                // with two words is reported as a missing bracket.
                if (close.kind != CloseBracket)
                    throw TokenError(close, "expected closing bracket while parsing section");
                if (name.kind != Identifier)
                    throw TokenError(name, "expected section name while parsing section");
                // Must run before the section changes. Repeating the [DYNAMIC_INPUT] header
                // therefore closes one input and starts the next.
                if (parser.current_section == DYNAMIC_INPUT) close_dynamic_input(state, settings);
                cfg_find_section(parser, name.text);
            } else if (t.kind == Identifier) {
                const Token equal = cfg_next_token(tokenizer);
                if (equal.kind != Equal)
                    throw TokenError(equal, "expected equal sign while parsing identifier");
                Tokens value;
                const Token* nul = nullptr;
                Token v = cfg_next_token(tokenizer);
                while (v.kind != EndOfLine && v.kind != EndOfFile) {
                    value.push_back(v);
                    if (!nul && cfg_is_nul_token(v)) nul = &value.back();
                    v = cfg_next_token(tokenizer);
                }
                // The whole line is taken first, so that a permissive parse goes on with the next.
                if (nul) throw nul_byte_error(*nul);
                if (value.empty()) throw TokenError(v, "expected value after equal sign");
                cfg_find_identifier(parser, t, value);
                // The value ended with the text, so the loop stops here instead of asking the
                // tokenizer for a token past the end.
                if (v.kind == EndOfFile) break;
            }
        } catch (const CfgTextError& e) {
            const std::string message =
                state.source_name.empty() ? e.what() : state.source_name + ": " + e.what();
            // Thrown anew to carry the source name; the lease still hands back what earlier
            // statements have set.
            if (settings.strict_mode) throw CfgTextError(message);
            std::cerr << "Error: " << message << "\n";
        } catch (const std::runtime_error& e) {
            if (settings.strict_mode) throw;
            std::cerr << "Error: " << e.what() << "\n";
        }
    }
    // No header follows the last dynamic input, so it is closed here.
    if (parser.current_section == DYNAMIC_INPUT) close_dynamic_input(state, settings);
}
