// The small JSON kit of the codec application files (HDR metadata files): a value of five kinds,
// a file parser of exactly this dialect, getters by kind, builders, and a list-mode file writer.
//
// Dialect read: white space is blank, tab, CR and LF; numbers are integers that fit 32 bits
// (-2147483648 to 4294967295, kept as their low 32 bits), with no fraction or exponent; strings end
// at the next double quote (no escapes); true and false; no null; arrays and objects hold at least
// one element or member, without a trailing comma; a repeated member name keeps the last value;
// text after the root value is not read. Nesting deeper than 64 levels is refused too.
//
// Writing: members come out in byte order of their names. `JsonFileWriter` in list mode writes
// "[\n\t<first value>", then ",\n\t<value>" for each later one, opening and closing the file at
// every write, and "\n]\n" when it is destroyed after at least one write; a writer that never wrote
// leaves no file. Values at depth D are laid out with tabs; arrays whose first element is a number
// (and empty ones) stay on one line.
//
// Values are plain objects owned by their parent; nothing is shared between threads.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum class JsonKind { Boolean, Number, String, Array, Object };

class JsonValue {
  public:
    JsonValue() = default;
    explicit JsonValue(JsonKind kind) : kind_(kind) {}
    static JsonValue Number(int32_t n);

    JsonKind Kind() const { return kind_; }
    bool IsNumber() const { return kind_ == JsonKind::Number; }

    bool BoolValue() const { return boolean_; }
    int32_t NumberValue() const { return number_; }
    const std::string& StringValue() const { return string_; }
    const std::vector<JsonValue>& Elements() const { return elements_; }
    const std::map<std::string, JsonValue>& Members() const { return members_; }

    // Getters: null when this is not an object/array, the member or element is missing, or it
    // has another kind.
    const JsonValue* Member(const std::string& name, JsonKind kind) const;
    bool NumberMember(const std::string& name, int32_t& out) const;
    const JsonValue* Element(size_t index, JsonKind kind) const;
    size_t Size() const { return kind_ == JsonKind::Array ? elements_.size() : members_.size(); }

    // Builders. Adding a member replaces one of the same name; the target must be an object
    // ("eType must be JSON_VALUE_OBJECT") or, for appending, an array
    // ("eType must be JSON_VALUE_ARRAY"), else std::runtime_error.
    JsonValue& AddMember(const std::string& name, JsonKind kind);
    void SetNumber(const std::string& name, int32_t n);
    JsonValue& Append(JsonKind kind);
    void AppendNumber(int32_t n);

    void SetBool(bool b) { boolean_ = b; }
    void SetString(std::string s) { string_ = std::move(s); }

    // The value laid out as the file writer does at `depth`.
    std::string Format(int depth) const;

  private:
    friend class JsonParser;
    bool IsOneLineArray() const;

    JsonKind kind_ = JsonKind::Object;
    bool boolean_ = false;
    int32_t number_ = 0;
    std::string string_;
    std::vector<JsonValue> elements_;
    std::map<std::string, JsonValue> members_;
};

// Parses text of the dialect; false (and `out` unspecified) when it is not.
bool ParseJsonText(const std::string& text, JsonValue& out);
// Reads and parses a file; false when it cannot be opened or is not the dialect.
bool ParseJsonFile(const std::string& path, JsonValue& out);

class JsonFileWriter {
  public:
    explicit JsonFileWriter(std::string path) : path_(std::move(path)) {}
    ~JsonFileWriter();
    JsonFileWriter(const JsonFileWriter&) = delete;
    JsonFileWriter& operator=(const JsonFileWriter&) = delete;

    // Writes one value of the list; false when the file cannot be opened.
    bool Write(const JsonValue& value);

  private:
    std::string path_;
    bool listOpen_ = false;
    bool oneLine_ = false;  // taken from the first value
};
