/*
 * Decides whether the current user may open the withdrawal window, offering the login to a guest
 * first.
 */
#include "search/tool_access.h"

#include "core/access_rules.h"

namespace search {

WithdrawalEntry withdrawalEntry(const core::CurrentUser& user, const std::function<void()>& login) {
    if (user.isGuest()) {
        // `login` may be empty. The user is checked again afterwards because the login may have
        // changed it.
        if (login) login();
        if (user.isGuest()) return WithdrawalEntry::Stopped;
    }
    return app::gateAllows(app::GatedCommand::Withdrawal, user) ? WithdrawalEntry::Open
                                                                : WithdrawalEntry::Refused;
}

}  // namespace search
