// Which of the members that ESC instant leave sets in a pause layout still
// hold this mod's value: each member judged on its own, so that a file that
// somebody changed in part is neither taken for ours nor for gone.
#pragma once

#include <string>
#include <vector>

#include "installer/json/jsonc.h"

namespace d2r {

// The top-level members the ESC change sets, in order: "fields", "children".
const std::vector<std::string>& escMemberKeys();

// The member key of a layout, null when it is absent (as the patch writes a
// member the variant lacks) or the layout is not an object.
const JSONValue& escMemberOf(const JSONValue& doc, const std::string& key);

enum class EscMemberState {
    Ours,    // exactly the variant's value, compared as parsed values (absent counts as null)
    Theirs,  // somebody else's: what is there no longer holds the whole of ours
    Mixed,   // the whole of ours still there, with somebody else's content added into it
};

struct EscMember {
    std::string key;
    EscMemberState state = EscMemberState::Theirs;
    // The variant sets a value (not null) here, so this member can show the
    // change; a null one matches every layout that lacks the member.
    bool telling = false;
};

struct EscMembers {
    std::vector<EscMember> members;

    // Every member ours: the layout carries the whole change.
    bool whole() const;
    // Some telling member still holds our value, alone or mixed.
    bool any() const;
    // The keys of the members in state s, in order.
    std::vector<std::string> keys(EscMemberState s) const;
};

// judgeEscMembers(...).whole(): a pause layout carries this mod's ESC change
// when every member the change sets equals the variant's; its other members
// do not matter, and a layout that is no object carries none of it.
EscMembers judgeEscMembers(const JSONValue& layout, const JSONValue& variant);

// "\"fields\", \"children\"": keys as the messages name them.
std::string quotedKeys(const std::vector<std::string>& keys);

}  // namespace d2r
