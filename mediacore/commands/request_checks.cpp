#include "mediacore/commands/request_checks.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

SetRequest::SetRequest(const char* text) {
    // A text with anything after its object (or a second value) does not parse: it is refused
    // whole rather than half read.
    doc_.Parse<rapidjson::kParseIterativeFlag>(text);
    object_ = !doc_.HasParseError() && doc_.IsObject();
}

const rapidjson::Value* SetRequest::member(const char* key) const {
    return object_ ? member_of(&doc_, key) : nullptr;
}

const rapidjson::Value* member_of(const rapidjson::Value* object, const char* key) {
    if (object == nullptr || !object->IsObject()) return nullptr;
    for (auto it = object->MemberBegin(); it != object->MemberEnd(); ++it)
        if (strcasecmp(it->name.GetString(), key) == 0) return &it->value;
    return nullptr;
}

bool is_switch(const rapidjson::Value* value) {
    if (value == nullptr) return false;
    if (value->IsBool()) return true;
    if (!value->IsString()) return false;
    // A text is on when it holds "true" and off only as "false": "yes" or "off" is no answer.
    const std::string text(value->GetString(), value->GetStringLength());
    return text.find("true") != std::string::npos || text == "false";
}

bool is_text(const rapidjson::Value* value) {
    return value != nullptr && (value->IsString() || value->IsNumber());
}

namespace {

bool decimal_text(const char* p, int32_t& out) {
    while (*p == ' ' || *p == '\t')
        ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    int64_t v = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        v = v * 10 + (*p - '0');
        if (v > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
    }
    if (*p != '\0') return false;
    v = negative ? -v : v;
    if (v > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

bool whole_number(const rapidjson::Value* value, int32_t& out) {
    if (value == nullptr) return false;
    if (value->IsInt()) {
        out = value->GetInt();
        return true;
    }
    if (value->IsDouble()) {
        const double d = value->GetDouble();
        if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int32_t>::min() ||
            d > std::numeric_limits<int32_t>::max())
            return false;
        out = static_cast<int32_t>(d);
        return true;
    }
    if (value->IsString()) {
        // A text with a zero byte inside is not a number.
        if (std::strlen(value->GetString()) != value->GetStringLength()) return false;
        return decimal_text(value->GetString(), out);
    }
    return false;
}
