// Checks of a set command's request, made before the command changes anything: the whole text is
// one JSON object and each member the command uses is of a kind it can use.
//
// Members are found as the handlers' JSON kit finds them: by key without regard to case, the
// first match counting.
#pragma once

#include <cstdint>

#include <rapidjson/document.h>

class SetRequest {
  public:
    explicit SetRequest(const char* text);
    SetRequest(const SetRequest&) = delete;
    SetRequest& operator=(const SetRequest&) = delete;

    // True when the whole text (blanks around it aside) is one JSON object.
    bool is_object() const { return object_; }
    // The member `key` of the request, nullptr when missing.
    const rapidjson::Value* member(const char* key) const;

  private:
    rapidjson::Document doc_;
    bool object_ = false;
};

// The member `key` of an object value (nullptr when missing or `object` is no object).
const rapidjson::Value* member_of(const rapidjson::Value* object, const char* key);

// A switch: true or false, or a text that is on when it holds "true" and off as "false".
bool is_switch(const rapidjson::Value* value);
// A value that reads as text: a string or a number.
bool is_text(const rapidjson::Value* value);
// A whole number within 32 bits: an integer, a number without a fraction, or a text holding a
// decimal integer (blanks before it and a sign allowed). False for anything else, `out` unchanged.
bool whole_number(const rapidjson::Value* value, int32_t& out);
