#pragma once

#include <variant>

#include "Models/AccountSession.h"
#include "Pairing/PairedSession.h"

// What one main window shows: the sign-in flow, the events home of an account, or
// the live console of one event. Equal when the case and every payload field match.
struct AppState {
    enum class Kind { loggedOut, home, inSession };

    struct LoggedOut {
        bool operator==(const LoggedOut &) const = default;
    };
    struct Home {
        AccountSession account;
        bool operator==(const Home &) const = default;
    };
    struct InSession {
        AccountSession account;
        PairedSession paired;
        bool operator==(const InSession &) const = default;
    };

    std::variant<LoggedOut, Home, InSession> value;

    static AppState loggedOut() { return {LoggedOut{}}; }
    static AppState home(AccountSession account) { return {Home{std::move(account)}}; }
    static AppState inSession(AccountSession account, PairedSession paired)
    {
        return {InSession{std::move(account), std::move(paired)}};
    }

    Kind kind() const { return Kind(value.index()); }
    // The signed-in account of `home` and `inSession`; null when signed out.
    const AccountSession *account() const;
    // The opened event of `inSession`; null otherwise.
    const PairedSession *paired() const;

    bool operator==(const AppState &) const = default;
};
