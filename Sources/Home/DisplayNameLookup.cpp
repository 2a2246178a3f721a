#include "Home/DisplayNameLookup.h"

#include "Auth/AccountStore.h"
#include "Models/DisplayText.h"
#include "Networking/AccountClient.h"

QCoro::Task<> lookUpDisplayName(QString shownName, QUrl baseURL, QPointer<QObject> owner,
                                std::function<AccountSession(const QString &name)> adopt)
{
    if (!DisplayText::trimmedSpacesAndTabs(shownName).isEmpty())
        co_return;
    const AccountClient client(std::move(baseURL));
    ServiceResult<ProfilePayload> profile = co_await client.fetchProfile();
    if (!owner || !profile || !profile.value().displayName)
        co_return;
    const QString name = DisplayText::trimmedSpacesAndTabs(*profile.value().displayName);
    if (name.isEmpty())
        co_return;
    AccountStore::shared().update(adopt(name));
}
