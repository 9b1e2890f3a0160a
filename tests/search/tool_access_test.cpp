// Who gets from the Tools window into the withdrawal window.

#include "search/tool_access.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/environment.h"

namespace {

using search::WithdrawalEntry;

// Builds a logged-in user with the given name and level.
core::CurrentUser userAt(const char* name, int level) {
    core::CurrentUser u;
    u.name = name;
    u.level = level;
    return u;
}

// Builds the guest user through becomeGuest.
core::CurrentUser guest() {
    core::CurrentUser u;
    u.becomeGuest();
    return u;
}

// Levels 0 to 2 may enter and levels 3 and 4 are refused. A logged-in user never has the login
// callback called.
TEST(WithdrawalEntry, LevelGateForLoggedInUsers) {
    struct Case {
        int level;
        WithdrawalEntry expected;
    };
    for (const Case& c : std::vector<Case>{{0, WithdrawalEntry::Open},
                                           {1, WithdrawalEntry::Open},
                                           {2, WithdrawalEntry::Open},
                                           {3, WithdrawalEntry::Refused},
                                           {4, WithdrawalEntry::Refused}}) {
        core::CurrentUser user = userAt("SITI", c.level);
        int logins = 0;
        EXPECT_EQ(search::withdrawalEntry(user, [&] { ++logins; }), c.expected)
            << "level " << c.level;
        EXPECT_EQ(logins, 0) << "a logged-in user is not asked to log in";
    }
}

// A guest has the login callback called exactly once. The lambda rewrites the same user object
// that was passed in, and the result follows whoever is there afterwards: still the guest gives
// Stopped, level 2 gives Open, and level 3 gives Refused.
TEST(WithdrawalEntry, GuestIsOfferedTheLoginAndJudgedByWhoLoggedIn) {
    struct Case {
        std::optional<int> loginLevel;  // none: the login window was left as GUEST
        WithdrawalEntry expected;
    };
    for (const Case& c : std::vector<Case>{{std::nullopt, WithdrawalEntry::Stopped},
                                           {2, WithdrawalEntry::Open},
                                           {3, WithdrawalEntry::Refused}}) {
        core::CurrentUser user = guest();
        int logins = 0;
        auto login = [&] {
            ++logins;
            if (c.loginLevel) user = userAt("SITI", *c.loginLevel);
        };
        EXPECT_EQ(search::withdrawalEntry(user, login), c.expected);
        EXPECT_EQ(logins, 1);
    }
}

}  // namespace
