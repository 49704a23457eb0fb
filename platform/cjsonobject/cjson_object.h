// A JSON object kit for the engine's command handlers, over cJSON.
//
// Requests are read member by member as text, with keys matched without regard to case; answers
// are built from string members and printed compactly in the order they were added.
#pragma once

#include <string>

struct cJSON;

namespace neb {

class CJsonObject {
  public:
    // An empty object.
    CJsonObject();
    // Parses `text`; an invalid text gives an object without members (Parsed() is then false).
    explicit CJsonObject(const std::string& text);
    CJsonObject(const CJsonObject& other);
    CJsonObject& operator=(const CJsonObject& other);
    ~CJsonObject();

    // Replaces the content with the parsed text: false (and an empty object) when it is not JSON.
    bool Parse(const std::string& text);
    // True when the last parse succeeded (an object built empty counts as parsed).
    bool Parsed() const { return parsed_; }

    bool IsArray() const;
    bool IsObject() const;
    bool IsString() const;
    // Number of members of an object or elements of an array.
    int GetArraySize() const;

    // The member `key` (first case-insensitive match) as an object of its own: false when missing.
    bool Get(const std::string& key, CJsonObject& value) const;
    // The member `key` as text (see ValueText): false when missing (value then empty).
    bool Get(const std::string& key, std::string& value) const;
    // Element `index` of an array, as an object or as text.
    bool Get(int index, CJsonObject& value) const;
    bool Get(int index, std::string& value) const;

    // Adds a string member under a new key; false when the key exists already.
    bool Add(const std::string& key, const std::string& value);

    // The compact text, members in the order added ("" when printing fails).
    std::string ToString() const;

  private:
    explicit CJsonObject(cJSON* adopted);

    cJSON* root_ = nullptr;
    bool parsed_ = true;
};

// A value as text: strings unchanged, integral numbers in decimal, other numbers with "%f" (or
// "%e" below 1e-6 or above 1e9 in magnitude), booleans "true"/"false", anything else "".
std::string ValueText(const cJSON* item);

}  // namespace neb
