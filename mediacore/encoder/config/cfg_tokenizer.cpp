/*
 * Cuts a settings text into tokens, one per call to cfg_next_token, which repeats read_token until
 * it yields something other than a carriage return. The tokenizer owns the text, and its cursor,
 * line number and line start move forward together, so tokens can only be read in order.
 * read_token handles blanks, comments and single characters itself and leaves numbers to
 * scan_number. Characters it does not recognise become Undefined tokens instead of errors, so the
 * caller decides whether to refuse them. TokenError and the text helpers turn a token into a
 * message with its position.
 */
#include "mediacore/encoder/config/cfg_tokenizer.h"

#include <iostream>
#include <ostream>

namespace {

std::string token_error_text(const Token& t, const std::string& what, const std::string& tail) {
    return what + " at " + cfg_token_position_text(t.line, t.column) + " on token (" +
           cfg_escape_token_text(t.text) + ") parsed as (" + cfg_token_kind_name(t.kind) + tail;
}

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

TokenError::TokenError(const Token& token, const char* what)
    : TokenError(token, std::string(what)) {}

TokenError::TokenError(const Token& token, const std::string& what)
    : std::runtime_error(token_error_text(token, what, ")")) {}

TokenError::TokenError(const Token& token, const std::string& what, const std::string& closest)
    : std::runtime_error(token_error_text(token, what, "), closest match is (" + closest + ")")) {}

std::string cfg_token_kind_name(int32_t kind) {
    switch (kind) {
        case Identifier:
            return "Identifier";
        case OpenBracket:
            return "OpenBracket";
        case CloseBracket:
            return "CloseBracket";
        case Equal:
            return "Equal";
        case EndOfLine:
            return "EndOfLine";
        case EndOfFile:
            return "EndOfFile";
        case HexIntegral:
            return "HexIntegral";
        case Integral:
            return "Integral";
        case Float:
            return "Float";
        case Plus:
            return "Plus";
        case Minus:
            return "Minus";
        case UnaryMinus:
            return "UnaryMinus";
        case UnaryPlus:
            return "UnaryPlus";
        case Divide:
            return "Divide";
        case Multiply:
            return "Multiply";
        case Or:
            return "Or";
        default:
            return "Undefined";  // parentheses included
    }
}

std::string cfg_token_position_text(int32_t line, int32_t column) {
    return "(l:" + std::to_string(line) + ", c:" + std::to_string(column) + ")";
}

// An EndOfLine token holds a real newline as its text; escaping it keeps error messages and trace
// output on one line.
std::string cfg_escape_token_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

cfg_tokenizer::cfg_tokenizer(std::string text, bool trace)
    : text_(std::move(text)), trace_(trace ? &std::cout : nullptr) {}

// The end-of-file token also carries a single NUL as its text, so the kind is what tells the two
// apart.
bool cfg_is_nul_token(const Token& token) {
    return token.kind == Undefined && token.text.size() == 1 && token.text[0] == '\0';
}

// Gives '\0' outside the text, which lets the scanning loops look ahead without a bounds check:
// NUL matches no letter, digit or blank, so they stop there.
char cfg_tokenizer::at(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= text_.size()) return '\0';
    return text_[static_cast<size_t>(index)];
}

// Called with the cursor already past the first digit, hence the start one position back. Only
// digits are taken, so "10K" gives the Integral "10" and leaves "K" to become an Identifier.
void cfg_tokenizer::scan_number(Token& token, char first) {
    const int32_t start = cursor_ - 1;
    token.kind = Integral;
    if (first == '0' && (at(cursor_) == 'x' || at(cursor_) == 'X')) {
        ++cursor_;
        while (is_hex_digit(at(cursor_)))
            ++cursor_;
        token.kind = HexIntegral;
        token.text = text_.substr(static_cast<size_t>(start), static_cast<size_t>(cursor_ - start));
        return;
    }
    if (first == '0') {
        const char next = at(cursor_);
        if (next == '.' || next == ',')
            token.kind = Float;
        else if (is_digit(next))
            token.kind = Undefined;  // a leading zero followed by digits is not a number
    }
    // Runs for the leading-zero case too, so "007" becomes one Undefined token holding all three
    // digits, not three separate tokens.
    while (is_digit(at(cursor_)))
        ++cursor_;
    if (at(cursor_) == '.' || at(cursor_) == ',') {
        ++cursor_;
        while (is_digit(at(cursor_)))
            ++cursor_;
        token.kind = Float;
    }
    token.text = text_.substr(static_cast<size_t>(start), static_cast<size_t>(cursor_ - start));
}

Token cfg_next_token(cfg_tokenizer& tz) {
    // A carriage return is dropped and the next token read in its place; a loop rather than a
    // nested call, so that a long run of them cannot exhaust the stack. The replacing token is
    // traced once more for every carriage return it replaced.
    int dropped = 0;
    for (;;) {
        Token token = tz.read_token();
        if (token.kind != cfg_tokenizer::kDroppedCarriageReturn) {
            for (int i = 0; i <= dropped; ++i)
                tz.trace(token);
            return token;
        }
        ++dropped;
    }
}

Token cfg_tokenizer::read_token() {
    cfg_tokenizer& tz = *this;
    while (tz.at(tz.cursor_) == ' ' || tz.at(tz.cursor_) == '\t')
        ++tz.cursor_;
    // The newline is left unread, so a line ending in a comment still produces its EndOfLine
    // token.
    if (tz.at(tz.cursor_) == '#') {
        while (tz.at(tz.cursor_) != '\n' && tz.at(tz.cursor_) != '\0')
            ++tz.cursor_;
    }
    const char c = tz.at(tz.cursor_);
    ++tz.cursor_;

    Token token;
    token.line = static_cast<int32_t>(tz.line_);
    // The cursor is already one past the first character, which makes columns start at 1. Names
    // and numbers are read further only after this, so their position is that of their first
    // character.
    token.column = tz.cursor_ - static_cast<int32_t>(tz.line_start_);
    token.kind = Undefined;
    token.text = std::string(1, c);

    switch (c) {
        case '\0':
            // Only the end of the text ends it; a NUL byte inside is a token of its own that the
            // parser refuses.
            if (static_cast<size_t>(tz.cursor_) <= tz.text_.size()) break;
            // With the text "a", the read after it moves the cursor to 2, beyond the size of 1,
            // and ends here. Further calls keep returning EndOfFile.
            token.kind = EndOfFile;
            break;
        case '\n':
            token.kind = EndOfLine;
            ++tz.line_;
            // The newline token keeps the number of the line it ends; only what follows counts
            // from the new line start.
            tz.line_start_ = static_cast<uint32_t>(tz.cursor_);
            break;
        case '\r':
            token.kind = kDroppedCarriageReturn;
            break;
        case '[':
            token.kind = OpenBracket;
            break;
        case ']':
            token.kind = CloseBracket;
            break;
        case '(':
            token.kind = OpenParenthesis;
            break;
        case ')':
            token.kind = CloseParenthesis;
            break;
        case '=':
            token.kind = Equal;
            break;
        case '+':
            token.kind = Plus;
            break;
        case '-':
            token.kind = Minus;
            break;
        case '*':
            token.kind = Multiply;
            break;
        case '/':
            token.kind = Divide;
            break;
        case '|':
            token.kind = Or;
            break;
        case ':':
            // Only the kind changes: the text stays ":", so code that joins token texts still gets
            // the colon.
            token.kind = Equal;
            if (tz.trace_) *tz.trace_ << "WARNING: implicitly converting : to =" << std::endl;
            break;
        default:
            if (is_letter(c)) {
                const int32_t start = tz.cursor_ - 1;
                // Dots and underscores belong to a name, so "Stream.bin" is one token, while
                // "dir/Stream.bin" is three: Identifier, Divide, Identifier.
                while (is_letter(tz.at(tz.cursor_)) || is_digit(tz.at(tz.cursor_)) ||
                       tz.at(tz.cursor_) == '_' || tz.at(tz.cursor_) == '.')
                    ++tz.cursor_;
                token.kind = Identifier;
                token.text = tz.text_.substr(static_cast<size_t>(start),
                                             static_cast<size_t>(tz.cursor_ - start));
            } else if (is_digit(c)) {
                tz.scan_number(token, c);
            }
            break;
    }
    return token;
}

void cfg_tokenizer::trace(const Token& token) {
    if (!trace_) return;
    *trace_ << cfg_token_position_text(token.line, token.column)
            << " token type: " << cfg_token_kind_name(token.kind) << ", token data: ("
            << cfg_escape_token_text(token.text) << ")" << std::endl;
}
