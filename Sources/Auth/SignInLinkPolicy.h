#pragma once

#include <optional>

#include <QCoreApplication>
#include <QHash>
#include <QString>

#include "Auth/DeepLinkCode.h"

// What the sign-in screen does with a sign-in link that arrives: which step it
// goes to, whether it fills in the link's code, and the notice that says what
// became of the link, until that notice goes.
//
// A link is used only for a code asked for before it came and not verified yet:
// one that comes while a code is being asked for waits for the answer. One link's
// code at a time waits in the field for the DJ; the DJ's own link (for the address
// of the latest request here) takes the place of a code another address's link
// filled in, never the reverse. A link is never sent for the DJ: it fills the
// field, and the DJ confirms.
// Owner: the sign-in screen. Thread: GUI thread only.
class SignInLinkPolicy final {
    Q_DECLARE_TR_FUNCTIONS(SignInLinkPolicy)

public:
    enum class Step { requestCode, enterCode, needsName };

    // The addresses a code was sent to, by account key, each as the DJ wrote it.
    using Addresses = QHash<QString, QString>;
    // Those of this process: a link is used only for one of them, so a link nobody
    // asked for here cannot sign the DJ into another account.
    static Addresses &processAddresses();

    // What the screen shows as a link arrives.
    struct Screen {
        Step step = Step::requestCode;
        bool requesting = false;       // a code is being asked for
        bool verifying = false;        // a code is being checked
        bool offeringLinkCode = false; // a link's code waits in the field, untouched
    };

    // Show the enter-code step for `email` with `code` filled in, for the DJ to confirm.
    struct Fill {
        QString email;
        QString code;

        bool operator==(const Fill &) const = default;
    };

    explicit SignInLinkPolicy(Addresses &requested = processAddresses());

    // A link that arrived: held while a code is asked for, else taken now.
    std::optional<Fill> linkArrived(const DeepLinkCode &link, const Screen &screen);

    // A code is being asked for `email`.
    void requestStarted(const QString &email);
    // The request ended: a link held for it is taken as if it came now, on `screen`
    // (the enter-code step of the new code, or the request step after a failure).
    std::optional<Fill> takeHeldLink(const Screen &screen);
    // A code went to `email`: links for it are used from now on. The step moves on.
    void codeSent(const QString &email);
    // A code works once: a link for the address from now on carries a used code,
    // unless a new one is asked for.
    void codeVerified(const QString &email);

    // The step changed other than for a link: the notice goes.
    void stepChanged();
    // The DJ edited the code: once they cleared the code a link filled in, the
    // notice saying it is there is untrue, and goes.
    void codeEdited(const QString &text);

    // What became of the last link; none before one comes and after it goes.
    const std::optional<QString> &notice() const { return m_notice; }

private:
    std::optional<Fill> take(const DeepLinkCode &link, const Screen &screen);
    void refuseWhileOneWaits(const DeepLinkCode &link);
    void say(const QString &notice);

    Addresses &m_requested;
    QString m_sendingEmail;                 // the address of the request on its way, or of the last one sent
    QString m_requestedEmail;               // the address of the latest code sent from here
    std::optional<DeepLinkCode> m_heldLink; // a link that came while a code was asked for
    bool m_offeredOwnLink = false;          // the link code in the field is for m_requestedEmail
    std::optional<QString> m_notice;
    bool m_noticeSaysCodeFilled = false;
};
