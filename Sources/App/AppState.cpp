#include "App/AppState.h"

const AccountSession *AppState::account() const
{
    if (const auto *home = std::get_if<Home>(&value))
        return &home->account;
    if (const auto *session = std::get_if<InSession>(&value))
        return &session->account;
    return nullptr;
}

const PairedSession *AppState::paired() const
{
    const auto *session = std::get_if<InSession>(&value);
    return session ? &session->paired : nullptr;
}
