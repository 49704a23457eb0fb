// The members a cloud JSON write takes, and the one check every write passes before it changes
// anything: each member present (unless optional), of its kind and within its range, list items
// included. The refusal names the first member that fails; it is the answer's reason. A list item
// the write skips (zel_item_skipped) is not checked, and items beyond those a list uses are
// ignored, as the write ignores them.
#pragma once

#include <climits>
#include <optional>
#include <string>

struct cJSON;

enum class MemberKind {
    kEnd,      // ends a list of rules; `low`: how many of the optional members must be present
    kWhole,    // a whole number (JSON number or decimal text) from `low` to `high`
    kSwitch,   // true or false (also as text in any case), or the number 0 or 1
    kText,     // a JSON string
    kAddress,  // an IPv4 address as text: four numbers 0-255 joined by dots
    kList,     // a JSON array of at least `low` items; the first `high` are checked against
               // `items`, any after them are ignored
};

// When a member of a list item makes the write skip the whole item (neither checked nor applied).
enum class ItemSkip {
    kNever,
    kAbsent,            // the member is missing
    kAbsentOrNegative,  // the member is missing or a whole number below 0
};

struct ZelMember {
    const char* key;  // nullptr: the list item itself (a list of numbers)
    MemberKind kind;
    int low;
    int high;
    bool optional;
    bool exact_case;  // the key matched case-sensitively
    // kList: the rules of each object item, ended by member_end(); or one rule without a key for
    // items that are values; nullptr: items not checked here.
    const ZelMember* items;
    bool (*takes)(int value);  // kWhole: the values of the range it takes (nullptr: all)
    const char* values;        // kWhole with `takes`: those values, for the reason
    ItemSkip skip;             // list item members: when the item is skipped
};

constexpr ZelMember member_whole(const char* key, int low, int high) {
    return {key,     MemberKind::kWhole, low, high, false, false, nullptr, nullptr,
            nullptr, ItemSkip::kNever};
}
// A whole number from `low` to `high` that `takes` accepts, `values` naming them.
constexpr ZelMember member_choice(const char* key, int low, int high, bool (*takes)(int),
                                  const char* values) {
    ZelMember m = member_whole(key, low, high);
    m.takes = takes;
    m.values = values;
    return m;
}
constexpr ZelMember member_switch(const char* key) {
    ZelMember m = member_whole(key, 0, 1);
    m.kind = MemberKind::kSwitch;
    return m;
}
constexpr ZelMember member_text(const char* key) {
    ZelMember m = member_whole(key, 0, 0);
    m.kind = MemberKind::kText;
    return m;
}
constexpr ZelMember member_address(const char* key) {
    ZelMember m = member_whole(key, 0, 0);
    m.kind = MemberKind::kAddress;
    return m;
}
// A list of at least `fewest` items of which the first `used` count (the rest are ignored).
constexpr ZelMember member_list(const char* key, int fewest, int used, const ZelMember* items) {
    ZelMember m = member_whole(key, fewest, used);
    m.kind = MemberKind::kList;
    m.items = items;
    return m;
}
constexpr ZelMember optional_member(ZelMember m) {
    m.optional = true;
    return m;
}
// A member of a list item whose absence (or, with kAbsentOrNegative, a value below 0) makes the
// write skip the item.
constexpr ZelMember skipping_member(ZelMember m, ItemSkip when) {
    m.skip = when;
    return m;
}
constexpr ZelMember exact_case_member(ZelMember m) {
    m.exact_case = true;
    return m;
}
// Ends a list of rules; at least `present` of its optional members must be given.
constexpr ZelMember member_end(int present = 0) {
    ZelMember m = member_whole(nullptr, present, 0);
    m.kind = MemberKind::kEnd;
    return m;
}

// A whole number given as a JSON number or a decimal text, when it fits an int; nothing for
// anything else (fractions, 1e300, "99999999999999"), so no value ever wraps.
std::optional<int> zel_whole_number(const cJSON* item);
// The switch of an item checked as kSwitch: 1 on, 0 off; -1 for anything else.
int zel_switch_value(const cJSON* item);

// True when a list item is one the write skips: a member of its rules says so (see ItemSkip), or
// the rules ask for some of their optional members (member_end(n), n above 0) and the item holds
// none of them, so that it has nothing to set.
bool zel_item_skipped(const cJSON* item, const ZelMember* rules);

// Why the object does not meet the rules (ended by member_end()); nothing when it does.
std::optional<std::string> zel_members_refusal(const cJSON* object, const ZelMember* rules);
