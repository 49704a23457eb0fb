/*
 * Holds one cJSON tree per object and turns its members and elements into text or into separate
 * objects. Each CJsonObject owns the tree at root_ and frees it in its destructor; copying, and
 * taking a member out as an object, duplicates the nodes, so the result outlives its source.
 * Look-ups go through member_of and element_of, which answer null for a wrong type, a missing key
 * or a bad index, and ValueText accepts that null as empty text.
 */
#include "platform/cjsonobject/cjson_object.h"

#include <cjson/cJSON.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace neb {
namespace {

// The result points into the object's own tree: it must not be freed, and it dies with that tree.
const cJSON* member_of(const cJSON* object, const std::string& key) {
    if (object == nullptr || !cJSON_IsObject(object)) return nullptr;
    for (const cJSON* item = object->child; item != nullptr; item = item->next) {
        if (item->string != nullptr && strcasecmp(item->string, key.c_str()) == 0) return item;
    }
    return nullptr;
}

const cJSON* element_of(const cJSON* array, int index) {
    // cJSON_GetArrayItem would count through an object's members as well, so the type is checked
    // first.
    if (array == nullptr || !cJSON_IsArray(array) || index < 0) return nullptr;
    return cJSON_GetArrayItem(array, index);
}

std::string number_text(double value) {
    // Large enough for each branch: "%f" is reached only up to 1e9, at most 18 characters with
    // sign and decimals.
    char text[64];
    // 2^53: beyond it a double no longer tells integers apart, and the cast below stays defined.
    if (std::floor(value) == value && std::fabs(value) < 9007199254740992.0) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    } else if (std::fabs(value) < 1.0e-6 || std::fabs(value) > 1.0e9) {
        std::snprintf(text, sizeof text, "%e", value);
    } else {
        std::snprintf(text, sizeof text, "%f", value);
    }
    return text;
}

}  // namespace

std::string ValueText(const cJSON* item) {
    if (item == nullptr) return "";
    if (cJSON_IsString(item)) return item->valuestring != nullptr ? item->valuestring : "";
    if (cJSON_IsNumber(item)) return number_text(item->valuedouble);
    if (cJSON_IsTrue(item)) return "true";
    if (cJSON_IsFalse(item)) return "false";
    return "";
}

CJsonObject::CJsonObject() : root_(cJSON_CreateObject()) {}

// root_ is still null from its initializer here, so the delete in Parse does nothing.
CJsonObject::CJsonObject(const std::string& text) {
    Parse(text);
}

// Takes over the tree; the caller must not free it.
CJsonObject::CJsonObject(cJSON* adopted) : root_(adopted) {}

CJsonObject::CJsonObject(const CJsonObject& other)
    : root_(other.root_ != nullptr ? cJSON_Duplicate(other.root_, 1) : nullptr),
      parsed_(other.parsed_) {}

CJsonObject& CJsonObject::operator=(const CJsonObject& other) {
    if (this != &other) {
        cJSON* copy = other.root_ != nullptr ? cJSON_Duplicate(other.root_, 1) : nullptr;
        cJSON_Delete(root_);
        root_ = copy;
        parsed_ = other.parsed_;
    }
    return *this;
}

CJsonObject::~CJsonObject() {
    cJSON_Delete(root_);
}

bool CJsonObject::Parse(const std::string& text) {
    cJSON_Delete(root_);
    root_ = cJSON_ParseWithLength(text.c_str(), text.size());
    parsed_ = root_ != nullptr;
    // parsed_ had to be set before this line, which makes root_ non-null again so that Add and
    // ToString work after a failed parse.
    if (root_ == nullptr) root_ = cJSON_CreateObject();
    return parsed_;
}

bool CJsonObject::IsArray() const {
    return cJSON_IsArray(root_);
}

bool CJsonObject::IsObject() const {
    return cJSON_IsObject(root_);
}

bool CJsonObject::IsString() const {
    return cJSON_IsString(root_);
}

int CJsonObject::GetArraySize() const {
    if (!cJSON_IsArray(root_) && !cJSON_IsObject(root_)) return 0;
    return cJSON_GetArraySize(root_);
}

bool CJsonObject::Get(const std::string& key, CJsonObject& value) const {
    const cJSON* item = member_of(root_, key);
    // The temporary adopts the new tree and the assignment copies it. A missing key leaves an
    // empty object in value, not its earlier content.
    value = CJsonObject(item != nullptr ? cJSON_Duplicate(item, 1) : cJSON_CreateObject());
    return item != nullptr;
}

bool CJsonObject::Get(const std::string& key, std::string& value) const {
    const cJSON* item = member_of(root_, key);
    value = ValueText(item);
    return item != nullptr;
}

bool CJsonObject::Get(int index, CJsonObject& value) const {
    const cJSON* item = element_of(root_, index);
    value = CJsonObject(item != nullptr ? cJSON_Duplicate(item, 1) : cJSON_CreateObject());
    return item != nullptr;
}

bool CJsonObject::Get(int index, std::string& value) const {
    const cJSON* item = element_of(root_, index);
    value = ValueText(item);
    return item != nullptr;
}

bool CJsonObject::Add(const std::string& key, const std::string& value) {
    if (!cJSON_IsObject(root_)) return false;
    // This check respects case while Get does not: "Code" can be added beside "code", and Get then
    // finds whichever came first.
    if (cJSON_GetObjectItemCaseSensitive(root_, key.c_str()) != nullptr) return false;
    return cJSON_AddStringToObject(root_, key.c_str(), value.c_str()) != nullptr;
}

std::string CJsonObject::ToString() const {
    char* text = cJSON_PrintUnformatted(root_);
    if (text == nullptr) return "";
    std::string result(text);
    // The buffer comes from cJSON's allocator, so it goes back through cJSON_free once copied.
    cJSON_free(text);
    return result;
}

}  // namespace neb
