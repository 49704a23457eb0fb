/*
 * Keeps a tree of JSON values, prints it with tab indentation and reads such text back. Lookups
 * answer null or false when the name, index or kind doesn't fit, while the building methods throw
 * on the wrong kind of container. JsonParser writes straight into the private fields of the values
 * it fills and reports bad text as false, by which time the output may hold part of the tree.
 * JsonFileWriter puts one value per Write into a list that its destructor closes.
 */
#include "mediacore/encoder/app_json.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/device_open.h"

namespace {

// Bounds the parser's recursion, so deeply nested text fails instead of using up the stack. The
// outermost value has depth 0, so 65 levels pass.
constexpr int kMaxDepth = 64;

std::string Tabs(int n) {
    return std::string(static_cast<size_t>(n), '\t');
}

}  // namespace

JsonValue JsonValue::Number(int32_t n) {
    JsonValue v(JsonKind::Number);
    v.number_ = n;
    return v;
}

// A member of another kind counts as absent, so a caller needs only the null check.
const JsonValue* JsonValue::Member(const std::string& name, JsonKind kind) const {
    if (kind_ != JsonKind::Object) return nullptr;
    const auto it = members_.find(name);
    return it != members_.end() && it->second.kind_ == kind ? &it->second : nullptr;
}

// On false, out keeps its value, so a caller can set a default beforehand.
bool JsonValue::NumberMember(const std::string& name, int32_t& out) const {
    const JsonValue* v = Member(name, JsonKind::Number);
    if (!v) return false;
    out = v->number_;
    return true;
}

const JsonValue* JsonValue::Element(size_t index, JsonKind kind) const {
    if (kind_ != JsonKind::Array || index >= elements_.size()) return nullptr;
    return elements_[index].kind_ == kind ? &elements_[index] : nullptr;
}

// A member already there under this name is replaced by an empty value of the new kind.
JsonValue& JsonValue::AddMember(const std::string& name, JsonKind kind) {
    if (kind_ != JsonKind::Object) throw std::runtime_error("eType must be JSON_VALUE_OBJECT");
    JsonValue& v = members_[name];
    v = JsonValue(kind);
    return v;
}

void JsonValue::SetNumber(const std::string& name, int32_t n) {
    AddMember(name, JsonKind::Number).number_ = n;
}

JsonValue& JsonValue::Append(JsonKind kind) {
    if (kind_ != JsonKind::Array) throw std::runtime_error("eType must be JSON_VALUE_ARRAY");
    elements_.emplace_back(kind);
    return elements_.back();
}

void JsonValue::AppendNumber(int32_t n) {
    Append(JsonKind::Number).number_ = n;
}

// The first element alone decides, and an empty array counts as one line too.
bool JsonValue::IsOneLineArray() const {
    return kind_ == JsonKind::Array && (elements_.empty() || elements_[0].IsNumber());
}

// Depth is the indentation of the line the value starts on: children go one tab deeper and the
// closing bracket returns to depth.
std::string JsonValue::Format(int depth) const {
    switch (kind_) {
        case JsonKind::Boolean:
            return boolean_ ? "true" : "false";
        case JsonKind::Number:
            return std::to_string(number_);
        case JsonKind::String:
            return "\"" + string_ + "\"";
        case JsonKind::Array: {
            std::string s = "[";
            if (IsOneLineArray()) {
                for (size_t i = 0; i < elements_.size(); ++i)
                    s += (i ? ", " : "") + elements_[i].Format(depth + 1);
                return s + "]";
            }
            for (size_t i = 0; i < elements_.size(); ++i)
                s += (i ? ",\n" : "\n") + Tabs(depth + 1) + elements_[i].Format(depth + 1);
            return s + "\n" + Tabs(depth) + "]";
        }
        case JsonKind::Object: {
            std::string s = "{";
            bool first = true;
            for (const auto& [name, value] : members_) {
                s += (first ? "\n" : ",\n") + Tabs(depth + 1) + "\"" + name + "\":";
                // Numbers and one-line arrays stay beside their name; other kinds, strings and
                // booleans included, begin on the next line.
                s += value.IsNumber() || value.IsOneLineArray() ? " " : "\n" + Tabs(depth + 1);
                s += value.Format(depth + 1);
                first = false;
            }
            return s + "\n" + Tabs(depth) + "}";
        }
    }
    return "";
}

// A recursive-descent reader of the dialect.
class JsonParser {
  public:
    explicit JsonParser(const std::string& text) : t_(text) {}

    // Chooses the reader by the first character after any space but leaves that character in
    // place, as each reader takes its own opening.
    bool Value(JsonValue& out, int depth) {
        if (depth > kMaxDepth) return false;
        SkipSpace();
        if (p_ >= t_.size()) return false;
        const char c = t_[p_];
        if (c == '{') return Object(out, depth);
        if (c == '[') return Array(out, depth);
        if (c == '"') {
            out = JsonValue(JsonKind::String);
            return String(out.string_);
        }
        if (c == '-' || (c >= '0' && c <= '9')) return Number(out);
        if (Word("true")) {
            out = JsonValue(JsonKind::Boolean);
            out.boolean_ = true;
            return true;
        }
        if (Word("false")) {
            out = JsonValue(JsonKind::Boolean);
            return true;
        }
        return false;
    }

  private:
    void SkipSpace() {
        while (p_ < t_.size() &&
               (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\r' || t_[p_] == '\n'))
            ++p_;
    }
    // Moves past leading space even when c isn't found, which does no harm because the readers
    // allow space there.
    bool Take(char c) {
        SkipSpace();
        if (p_ < t_.size() && t_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    // Moves on only after a match, so Value can try one word after another from the same place.
    bool Word(const char* w) {
        const std::string word(w);
        if (t_.compare(p_, word.size(), word) != 0) return false;
        p_ += word.size();
        return true;
    }
    // Copies the bytes up to the next quote as they stand; a backslash has no special meaning.
    bool String(std::string& out) {
        ++p_;  // the opening quote
        const size_t end = t_.find('"', p_);
        if (end == std::string::npos) return false;
        out.assign(t_, p_, end - p_);
        p_ = end + 1;
        return true;
    }
    bool Number(JsonValue& out) {
        const bool negative = t_[p_] == '-';
        if (negative) ++p_;
        int64_t v = 0;
        size_t digits = 0;
        while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') {
            v = v * 10 + (t_[p_++] - '0');
            // Checked after each digit, so v never exceeds about 43 billion and the 64-bit
            // arithmetic can't overflow.
            if (v > 0xFFFFFFFFll) return false;  // more than 32 bits
            ++digits;
        }
        // Catches a minus sign with no digit behind it.
        if (digits == 0) return false;
        // A fraction or exponent fails the parse rather than being cut to its whole part.
        if (p_ < t_.size() && (t_[p_] == '.' || t_[p_] == 'e' || t_[p_] == 'E')) return false;
        if (negative) v = -v;
        if (v < -2147483648ll) return false;
        // Positive values above 2147483647 keep their 32 bits and turn negative: 4294967295 is
        // read as -1.
        out = JsonValue::Number(static_cast<int32_t>(static_cast<uint32_t>(v)));
        return true;
    }
    bool Array(JsonValue& out, int depth) {
        ++p_;
        out = JsonValue(JsonKind::Array);
        do {
            JsonValue element;
            if (!Value(element, depth + 1)) return false;  // also "[]" and a trailing comma
            out.elements_.push_back(std::move(element));
        } while (Take(','));
        return Take(']');
    }
    bool Object(JsonValue& out, int depth) {
        ++p_;
        out = JsonValue(JsonKind::Object);
        do {
            SkipSpace();
            if (p_ >= t_.size() || t_[p_] != '"') return false;  // also "{}" and a trailing comma
            std::string name;
            if (!String(name) || !Take(':')) return false;
            JsonValue member;
            if (!Value(member, depth + 1)) return false;
            // A repeated name replaces the earlier value, so {"a":1,"a":2} leaves 2.
            out.members_[name] = std::move(member);
        } while (Take(','));
        return Take('}');
    }

    // Held by reference, so the text must outlive the parser.
    const std::string& t_;
    size_t p_ = 0;
};

// Reads the first value only; text behind it is not examined and doesn't make the call fail.
bool ParseJsonText(const std::string& text, JsonValue& out) {
    JsonParser parser(text);
    return parser.Value(out, 0);
}

// False means either that the file couldn't be opened or that its text didn't parse.
bool ParseJsonFile(const std::string& path, JsonValue& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseJsonText(text, out);
}

bool JsonFileWriter::Write(const JsonValue& value) {
    // The first write replaces what the file held and later ones add to it. The file is closed
    // between calls, and the list stays without its closing bracket until the destructor runs.
    FILE* f = host::device_fopen(path_, listOpen_ ? "a" : "w");
    if (!f) return false;
    std::string text;
    if (!listOpen_) {
        // The first value sets the layout for the whole list: after the numbers 1 and 2 the file
        // holds "[1, 2", whereas other kinds get a line each.
        oneLine_ = value.IsNumber();
        text = oneLine_ ? "[" : "[\n\t";
    } else {
        text = oneLine_ ? ", " : ",\n\t";
    }
    // Depth 1, because the value sits one tab inside the list.
    text += value.Format(1);
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    std::fclose(f);
    // Set even after a short write, so that later calls append and the destructor still ends the
    // list.
    listOpen_ = true;
    return ok;
}

JsonFileWriter::~JsonFileWriter() {
    // If no write ever opened the file, there is no list to close and the file isn't touched.
    if (!listOpen_) return;
    FILE* f = host::device_fopen(path_, "a");
    if (!f) return;
    std::fputs(oneLine_ ? "]\n" : "\n]\n", f);
    std::fclose(f);
}
