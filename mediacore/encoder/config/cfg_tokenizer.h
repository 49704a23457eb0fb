// Tokens of the encoder settings language and the tokenizer that cuts a text into them.
#pragma once

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <stdexcept>
#include <string>

enum TokenKind : int32_t {
    Undefined = 0,
    Identifier = 1,
    OpenBracket = 2,
    CloseBracket = 3,
    OpenParenthesis = 4,
    CloseParenthesis = 5,
    Equal = 6,
    EndOfLine = 7,
    EndOfFile = 8,
    HexIntegral = 9,
    Integral = 10,
    Float = 11,
    Plus = 12,
    Minus = 13,
    UnaryMinus = 14,
    UnaryPlus = 15,
    Divide = 16,
    Multiply = 17,
    Or = 18,
};

struct Token {
    int32_t kind = Undefined;
    std::string text;
    int32_t line = 0;
    int32_t column = 0;
};

using Tokens = std::deque<Token>;

class TokenError : public std::runtime_error {
  public:
    TokenError(const Token& token, const char* what);
    TokenError(const Token& token, const std::string& what);
    TokenError(const Token& token, const std::string& what, const std::string& closest);
};

std::string cfg_token_kind_name(int32_t kind);
std::string cfg_token_position_text(int32_t line, int32_t column);
std::string cfg_escape_token_text(const std::string& text);

class cfg_tokenizer {
  public:
    cfg_tokenizer(std::string text, bool trace);

  private:
    friend Token cfg_next_token(cfg_tokenizer& tokenizer);
    // A NUL byte inside the text: an Undefined token of its own, which the parser refuses.
    bool cfg_is_nul_token(const Token& token);
    static constexpr int32_t kDroppedCarriageReturn = -1;
    Token read_token();
    void trace(const Token& token);
    char at(int32_t index) const;
    void scan_number(Token& token, char first);

    std::string text_;
    uint32_t line_ = 1;
    std::ostream* trace_;  // null when not tracing
    uint32_t line_start_ = 0;
    int32_t cursor_ = 0;
};

Token cfg_next_token(cfg_tokenizer& tokenizer);
// A NUL byte inside the text: an Undefined token of its own, which the parser refuses.
bool cfg_is_nul_token(const Token& token);
