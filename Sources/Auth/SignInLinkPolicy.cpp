#include "Auth/SignInLinkPolicy.h"

#include <utility>

#include "Models/DisplayText.h"

namespace {

// The service keys accounts this way, so a link that differs only in letter case
// or surrounding spaces is for the same account.
QString addressKey(const QString &email)
{
    return email.trimmed().toLower();
}

QString shownAddress(const DeepLinkCode &link)
{
    return DisplayText::elided(DisplayText::withoutControls(link.email));
}

bool isOwnLink(const DeepLinkCode &link, const QString &requestedEmail)
{
    return !requestedEmail.isEmpty() && addressKey(link.email) == addressKey(requestedEmail);
}

} // namespace

SignInLinkPolicy::Addresses &SignInLinkPolicy::processAddresses()
{
    static Addresses addresses;
    return addresses;
}

SignInLinkPolicy::SignInLinkPolicy(Addresses &requested)
    : m_requested(requested)
{}

std::optional<SignInLinkPolicy::Fill> SignInLinkPolicy::linkArrived(const DeepLinkCode &link, const Screen &screen)
{
    // While a code is being asked for, a link waits for the answer: it came
    // during that request, and may be its code.
    if (!screen.requesting)
        return take(link, screen);
    // One link waits, as one code waits in the field: the DJ's own link (for the
    // address being asked for) takes the place of another's, never the reverse.
    if (m_heldLink && (isOwnLink(*m_heldLink, m_sendingEmail) || !isOwnLink(link, m_sendingEmail)))
        refuseWhileOneWaits(link);
    else
        m_heldLink = link;
    return std::nullopt;
}

void SignInLinkPolicy::requestStarted(const QString &email)
{
    m_sendingEmail = email;
}

std::optional<SignInLinkPolicy::Fill> SignInLinkPolicy::takeHeldLink(const Screen &screen)
{
    if (std::optional<DeepLinkCode> held = std::exchange(m_heldLink, std::nullopt))
        return take(*held, screen);
    return std::nullopt;
}

void SignInLinkPolicy::codeSent(const QString &email)
{
    m_requested.insert(addressKey(email), email);
    m_requestedEmail = email;
    stepChanged();
}

void SignInLinkPolicy::codeVerified(const QString &email)
{
    m_requested.remove(addressKey(email));
}

void SignInLinkPolicy::stepChanged()
{
    m_notice.reset();
    m_noticeSaysCodeFilled = false;
}

void SignInLinkPolicy::codeEdited(const QString &text)
{
    if (text.isEmpty() && m_noticeSaysCodeFilled)
        stepChanged();
}

std::optional<SignInLinkPolicy::Fill> SignInLinkPolicy::take(const DeepLinkCode &link, const Screen &screen)
{
    // Once a code is verified the sign-in belongs to that address.
    if (screen.step == Step::needsName) {
        say(tr("A sign-in link for %1 was opened after your code was verified, so it wasn't used.")
                .arg(shownAddress(link)));
        return std::nullopt;
    }
    const auto requested = m_requested.constFind(addressKey(link.email));
    if (requested == m_requested.cend()) {
        // Said, never filled in: one press must not sign the DJ into someone else's account.
        say(tr("A sign-in link for %1 was opened, but no code was requested for that address here, so it "
               "wasn't used.")
                .arg(shownAddress(link)));
        return std::nullopt;
    }
    // Whatever can open a link can send many: one code at a time waits for the DJ,
    // and none replaces a code being checked. The DJ's own link takes the place of
    // a code another address's link filled in: a link nobody asked for now cannot
    // hold theirs off.
    if (screen.step == Step::enterCode) {
        if (screen.verifying) {
            say(tr("A sign-in link for %1 was opened while a code was being checked, so it wasn't used.")
                    .arg(shownAddress(link)));
            return std::nullopt;
        }
        if (screen.offeringLinkCode && (m_offeredOwnLink || !isOwnLink(link, m_requestedEmail))) {
            refuseWhileOneWaits(link);
            return std::nullopt;
        }
    }
    // Filled in, never sent: the DJ confirms, so a link cannot use up the code's attempts.
    m_offeredOwnLink = isOwnLink(link, m_requestedEmail);
    say(tr("The code from the sign-in link is filled in: choose Verify code to sign in."));
    m_noticeSaysCodeFilled = true;
    return Fill{*requested, link.code};
}

void SignInLinkPolicy::refuseWhileOneWaits(const DeepLinkCode &link)
{
    say(tr("A sign-in link for %1 was opened while the code of an earlier link was waiting, so it wasn't used.")
            .arg(shownAddress(link)));
}

void SignInLinkPolicy::say(const QString &notice)
{
    m_notice = notice;
    m_noticeSaysCodeFilled = false;
}
