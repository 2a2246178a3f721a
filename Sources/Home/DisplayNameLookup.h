#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "Models/AccountSession.h"

// The DJ's name for an account kept without one (the service had none at
// sign-in). When `shownName` is blank the profile at `baseURL` is fetched; a
// name found is handed to `adopt`, which shows it and returns the account to
// keep with it, and that account is written to the account store so a later
// launch shows the name at once. A failed fetch or a blank name changes
// nothing: a later home asks again. A failed save is not shown either, and the
// store refuses it once the account's sign-out has begun.
//
// Owner: none, a coroutine its home starts. Thread: GUI thread. Cancellation:
// none; once `owner` is gone when the profile comes, nothing is adopted or written.
QCoro::Task<> lookUpDisplayName(QString shownName, QUrl baseURL, QPointer<QObject> owner,
                                std::function<AccountSession(const QString &name)> adopt);
