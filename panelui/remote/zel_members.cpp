/*
 * Checks a parsed JSON object against a table of ZelMember rules and words the first failure.
 * zel_members_refusal walks the table and passes each member to member_refusal, which sends list
 * entries to item_refusal; for object entries that calls zel_members_refusal again, so lists
 * inside lists are checked by recursion. An empty optional means accepted, and no state is kept
 * between calls.
 */
#include "panelui/remote/zel_members.h"

#include <cjson/cJSON.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "panelui/engine/engine_replies.h"

namespace {

std::string quoted(const char* key) {
    return std::string("\"") + key + "\"";
}

// "a whole number from 0 to 5", "a whole number up to 10", or the values a choice takes.
std::string whole_wording(const ZelMember& m) {
    // INT_MIN and INT_MAX stand for an open end. The case with both ends open must come first, or
    // it would read "up to 2147483647".
    const int high = m.high;
    if (m.takes) return m.values;
    if (m.low == INT_MIN && high == INT_MAX) return "a whole number";
    if (m.low == INT_MIN) return "a whole number up to " + std::to_string(high);
    if (high == INT_MAX) return "a whole number from " + std::to_string(m.low);
    return "a whole number from " + std::to_string(m.low) + " to " + std::to_string(high);
}

// Four decimal numbers 0-255 joined by dots, nothing else (no sign, space or fifth part).
bool address_text(const char* text) {
    for (int part = 0; part < 4; ++part) {
        int value = 0, digits = 0;
        for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
            value = value * 10 + (*text - '0');
            if (digits >= 3 || value > 255) return false;
        }
        if (digits == 0) return false;
        if (part < 3 && *text++ != '.') return false;
    }
    return *text == '\0';
}

// Declared ahead because member_refusal and item_refusal call each other.
std::optional<std::string> item_refusal(const cJSON* item, const ZelMember& m, const std::string&);

// Why one member (`item`, null when absent) does not meet its rule.
std::optional<std::string> member_refusal(const cJSON* item, const ZelMember& m,
                                          const std::string& name) {
    switch (m.kind) {
        case MemberKind::kWhole: {
            // An absent item gives no value and so is refused. The range is tested before `takes`,
            // which therefore sees only values from low to high.
            const std::optional<int> value = zel_whole_number(item);
            if (value && *value >= m.low && *value <= m.high && (!m.takes || m.takes(*value)))
                return std::nullopt;
            return name + " must be " + whole_wording(m);
        }
        case MemberKind::kSwitch:
            if (zel_switch_value(item) >= 0) return std::nullopt;
            return name + " must be true or false";
        case MemberKind::kText:
            if (cJSON_IsString(item) && item->valuestring) return std::nullopt;
            return name + " must be a text";
        case MemberKind::kAddress:
            if (cJSON_IsString(item) && item->valuestring && address_text(item->valuestring))
                return std::nullopt;
            return name + " must be an address a.b.c.d";
        case MemberKind::kList: {
            if (!cJSON_IsArray(item)) return name + " must be a list";
            if (cJSON_GetArraySize(item) < m.low)
                return name + " must hold at least " + std::to_string(m.low) +
                       (m.low == 1 ? " item" : " items");
            if (!m.items) return std::nullopt;
            int n = 0;
            // `n` both limits the loop and numbers the items from 1 in the reason: with `high` 4,
            // a list of six has items 1 to 4 checked.
            for (const cJSON* entry = item->child; entry && n < m.high; entry = entry->next)
                if (auto why = item_refusal(entry, *m.items, name + " item " + std::to_string(++n)))
                    return why;
            return std::nullopt;
        }
        case MemberKind::kEnd:
            break;
    }
    return std::nullopt;
}

// A list item: a value of its own (the rule without a key) or an object of members.
std::optional<std::string> item_refusal(const cJSON* item, const ZelMember& rules,
                                        const std::string& name) {
    // A keyless kEnd is an empty table for an object, not a rule for a plain value, so it goes on
    // to the object check.
    if (!rules.key && rules.kind != MemberKind::kEnd) return member_refusal(item, rules, name);
    if (!cJSON_IsObject(item)) return name + " must be an object";
    // Must come before the member check, which would refuse a skipped item for the very member
    // whose absence skips it.
    if (zel_item_skipped(item, &rules)) return std::nullopt;
    if (auto why = zel_members_refusal(item, &rules)) return name + ": " + *why;
    return std::nullopt;
}

}  // namespace

std::optional<int> zel_whole_number(const cJSON* item) {
    double value;
    if (cJSON_IsNumber(item)) {
        value = item->valuedouble;
    } else if (cJSON_IsString(item) && item->valuestring && item->valuestring[0]) {
        // strtoll sets errno only on failure, so an old value left in it would refuse a good
        // number.
        errno = 0;
        char* end = nullptr;
        const long long parsed = std::strtoll(item->valuestring, &end, 10);
        // The whole text must be used up: "12a" stops at the "a" and gives nothing. Leading blanks
        // and a sign are accepted by strtoll, so "+7" gives 7.
        if (errno != 0 || *end != '\0') return std::nullopt;
        if (parsed < INT_MIN || parsed > INT_MAX) return std::nullopt;
        return static_cast<int>(parsed);
    } else {
        return std::nullopt;
    }
    // 2.0 passes and 2.5 does not, as its floor is 2. The range is compared as double before the
    // cast, since casting a value outside int is undefined.
    if (!std::isfinite(value) || value != std::floor(value) || value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

int zel_switch_value(const cJSON* item) {
    if (cJSON_IsNumber(item)) {
        if (item->valuedouble == 0) return 0;
        if (item->valuedouble == 1) return 1;
        return -1;
    }
    return json_get_bool(item);
}

bool zel_item_skipped(const cJSON* item, const ZelMember* rules) {
    bool any_optional = false;
    const ZelMember* m = rules;
    for (; m->kind != MemberKind::kEnd; ++m) {
        const cJSON* member = m->exact_case ? cJSON_GetObjectItemCaseSensitive(item, m->key)
                                            : cJSON_GetObjectItem(item, m->key);
        if (m->optional && member) any_optional = true;
        if (m->skip == ItemSkip::kNever) continue;
        if (!member) return true;
        // A member that is present but not a whole number does not skip the item; it stays in and
        // the member check refuses it.
        const std::optional<int> value = zel_whole_number(member);
        if (m->skip == ItemSkip::kAbsentOrNegative && value && *value < 0) return true;
    }
    // `m` now stands on the end rule, whose `low` is the count wanted. One optional member is
    // enough to keep the item: with member_end(2) and one given, it is not skipped here but
    // refused by zel_members_refusal.
    return m->low > 0 && !any_optional;
}

// The order of the rules, not of the JSON, decides which failure is reported. An absent optional
// member is passed over, but one that is present must meet its rule; an absent required one
// reaches member_refusal as null.
std::optional<std::string> zel_members_refusal(const cJSON* object, const ZelMember* rules) {
    std::string optional_keys;
    int present = 0;
    const ZelMember* m = rules;
    for (; m->kind != MemberKind::kEnd; ++m) {
        const cJSON* item = m->exact_case ? cJSON_GetObjectItemCaseSensitive(object, m->key)
                                          : cJSON_GetObjectItem(object, m->key);
        if (m->optional) {
            optional_keys += (optional_keys.empty() ? "" : ", ") + quoted(m->key);
            if (!item) continue;
            ++present;
        }
        if (auto why = member_refusal(item, *m, quoted(m->key))) return why;
    }
    // With member_end(1) and optional "a" and "b" both absent, the reason is: nothing to set: give
    // at least one of "a", "b".
    if (present < m->low)
        return "nothing to set: give at least " +
               (m->low == 1 ? std::string("one") : std::to_string(m->low)) + " of " + optional_keys;
    return std::nullopt;
}
