#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTest>

#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWField.h"
#include "Networking/AccountClient.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "Profile/AvatarPortraitCell.h"
#include "Profile/ProfileAvatarEditorView.h"
#include "Profile/ProfileView.h"
#include "Profile/ReviewLinksEditor.h"
#include "Support/Await.h"
#include "Support/FakeCratewiseService.h"
#include "ViewTestSupport.h"

namespace {

const QString kEmail = QStringLiteral("dj@example.com");
const QByteArray kProfilePath = QByteArrayLiteral("/api/profile");
using Field = ProfileView::Field;
using Fields = QList<QPair<QString, QString>>;

// The form body's fields in the order sent, decoded.
Fields orderedFields(const QByteArray &body)
{
    Fields fields;
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        auto decode = [](QByteArray part) {
            return QString::fromUtf8(QByteArray::fromPercentEncoding(part.replace('+', ' ')));
        };
        fields.append({decode(pair.left(equals)), decode(pair.mid(equals + 1))});
    }
    return fields;
}

Fields formOf(const char *displayName, const char *instagram, const char *tipPrompt, const char *links)
{
    return {{QStringLiteral("displayName"), QString::fromUtf8(displayName)},
            {QStringLiteral("instagram"), QString::fromUtf8(instagram)},
            {QStringLiteral("website"), QString()},
            {QStringLiteral("tipLink"), QString()},
            {QStringLiteral("tipHandle"), QString()},
            {QStringLiteral("tipPrompt"), QString::fromUtf8(tipPrompt)},
            {QStringLiteral("reviewLinks"), QString::fromUtf8(links)}};
}

QString saveScreenshot(QWidget *widget, const QString &name)
{
    // Pending layout requests first: rows and texts set just now are not placed yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    QImage image(widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    widget->render(&image);
    const QString path = ViewTestSupport::screenshotPath(name);
    image.save(path);
    return path;
}

// A signed-in DJ on the fake service and a profile sheet for that account.
class ProfileSheet : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        service.addAccount(kEmail, QStringLiteral("Nova"));
        NetworkSession::cookieStore()->setCookiesFromUrl({QNetworkCookie("qv_dj", service.signIn(kEmail))},
                                                         service.baseUrl());
    }

    std::unique_ptr<ProfileView> makeSheet()
    {
        return std::make_unique<ProfileView>(
            service.baseUrl(), kEmail, QStringLiteral("seed-nova"), std::nullopt,
            [this](const AvatarPreference &preference) { avatarChanges.append(preference); },
            [this](const QString &name) { savedNames.append(name); }, [this] { ++logouts; });
    }

    // Shows the sheet and waits for its first load.
    std::unique_ptr<ProfileView> openSheet()
    {
        auto sheet = makeSheet();
        QSignalSpy loaded(sheet.get(), &ProfileView::loadFinished);
        sheet->show();
        EXPECT_TRUE(loaded.wait(10000));
        return sheet;
    }

    static void saveAndWait(ProfileView &sheet)
    {
        QSignalSpy saved(&sheet, &ProfileView::saveFinished);
        sheet.saveButton()->click();
        ASSERT_TRUE(saved.wait(10000));
    }

    QList<FakeCratewiseService::RecordedRequest> posts() const
    {
        QList<FakeCratewiseService::RecordedRequest> result;
        for (const auto &request : service.requestsTo(kProfilePath))
            if (request.method == "POST")
                result.append(request);
        return result;
    }

    FakeCratewiseService service;
    QList<AvatarPreference> avatarChanges;
    QStringList savedNames;
    int logouts = 0;
};

TEST_F(ProfileSheet, SendsTheFormExactlyAsShown)
{
    struct Case {
        const char *name;
        QByteArray loaded;
        std::function<void(ProfileView &)> edit;
        const char *identity;
        Fields sent;
    };
    const QString cafe = QString::fromUtf8("Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC");
    const Case cases[] = {
        {"all absent, tip prompt off", R"({"tipPrompt": false, "reviewLinks": []})", [](ProfileView &) {}, "DJ account",
         formOf("", "", "", "[]")},
        {"empty and spaced texts as stored",
         R"({"displayName": "", "instagram": "  nova ", "tipPrompt": true, "reviewLinks": []})", [](ProfileView &) {},
         "DJ account", formOf("", "  nova ", "1", "[]")},
        {"spaces only name", R"({"displayName": "   ", "tipPrompt": false, "reviewLinks": []})", [](ProfileView &) {},
         "DJ account", formOf("   ", "", "", "[]")},
        {"typed text untrimmed, emptied field absent, tip prompt switched on",
         R"({"displayName": "Nova", "instagram": "nova", "tipPrompt": false, "reviewLinks": []})",
         [](ProfileView &sheet) {
             sheet.field(Field::displayName)->setText(QStringLiteral(" DJ Nova "));
             sheet.field(Field::instagram)->setText(QString());
             sheet.tipPromptSwitch()->click();
         },
         "DJ Nova", formOf(" DJ Nova ", "", "1", "[]")},
        {"tip prompt switched off", R"({"tipPrompt": true, "reviewLinks": []})",
         [](ProfileView &sheet) { sheet.tipPromptSwitch()->click(); }, "DJ account", formOf("", "", "", "[]")},
        {"blank and non-ASCII links",
         R"({"tipPrompt": false, "reviewLinks": [{"label": "Reviews", "url": "https://reviews.example/nova"}]})",
         [cafe](ProfileView &sheet) {
             ReviewLinksEditor *editor = sheet.reviewLinksEditor();
             editor->addButton()->click();
             editor->addButton()->click();
             editor->nameFields()[2]->setText(cafe);
             editor->addressFields()[2]->setText(QString::fromUtf8("https://caf\xC3\xA9.example/ \xE2\x98\x85"));
         },
         "DJ account",
         formOf("", "", "",
                "[{\"label\":\"Reviews\",\"url\":\"https://reviews.example/nova\"},{\"label\":\"\",\"url\":\"\"},"
                "{\"label\":\"Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\",\"url\":\"https://caf\xC3\xA9.example/ "
                "\xE2\x98\x85\"}]")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service.clearRequests();
        service.replyNext(kProfilePath, 200, c.loaded);
        auto sheet = openSheet();
        ASSERT_TRUE(sheet->hasLoaded());
        c.edit(*sheet);
        EXPECT_EQ(sheet->identityName(), QString::fromUtf8(c.identity));
        if (sheet->reviewLinksEditor()->links().size() == 3) {
            sheet->reviewLinksEditor()->addressFields()[2]->lineEdit()->setFocus();
            sheet->findChild<QScrollArea *>()->ensureWidgetVisible(sheet->reviewLinksEditor()->addButton());
            saveScreenshot(sheet.get(), QStringLiteral("profile-sheet-reviews.png"));
        }
        saveAndWait(*sheet);
        ASSERT_EQ(posts().size(), 1);
        EXPECT_EQ(orderedFields(posts()[0].body), c.sent);
        EXPECT_FALSE(sheet->errorMessage());
    }
}

TEST_F(ProfileSheet, FieldsShowTheStoredTextAndStoreEmptyAsAbsent)
{
    EXPECT_EQ(ProfileView::storedText(QString()), std::nullopt);
    EXPECT_EQ(ProfileView::storedText(QStringLiteral(" ")), QStringLiteral(" "));
    service.replyNext(kProfilePath, 200, R"({"displayName": "  ", "tipPrompt": false, "reviewLinks": []})");
    auto sheet = openSheet();
    EXPECT_EQ(sheet->field(Field::displayName)->text(), QStringLiteral("  "));
    EXPECT_EQ(sheet->identityName(), QStringLiteral("DJ account"));
    sheet->field(Field::displayName)->setText(QString());
    EXPECT_EQ(sheet->profile().displayName, std::nullopt);
}

TEST_F(ProfileSheet, FailedLoadKeepsSavingOffUntilTryAgainLoads)
{
    service.failNext(kProfilePath, 500);
    auto sheet = makeSheet();
    QSignalSpy loaded(sheet.get(), &ProfileView::loadFinished);
    sheet->show();
    // The spinner shows and nothing can be saved while the first load runs.
    EXPECT_TRUE(sheet->isLoading());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    ASSERT_TRUE(loaded.wait(10000));

    EXPECT_EQ(sheet->errorMessage(), QStringLiteral("The console server returned an error (HTTP 500)."));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_FALSE(sheet->field(Field::displayName)->isEnabled());
    ASSERT_TRUE(sheet->tryAgainButton()->isVisible());
    saveScreenshot(sheet.get(), QStringLiteral("profile-sheet-load-failed.png"));
    // Neither the button's action nor Ctrl+S posts the empty form over the stored profile.
    sheet->save();
    QTest::keyClick(sheet.get(), Qt::Key_S, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(posts().isEmpty());

    sheet->tryAgainButton()->click();
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_TRUE(sheet->hasLoaded());
    EXPECT_EQ(sheet->errorMessage(), std::nullopt);
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    EXPECT_TRUE(sheet->field(Field::displayName)->isEnabled());
    EXPECT_EQ(sheet->field(Field::displayName)->text(), QStringLiteral("Nova"));
    EXPECT_FALSE(sheet->tryAgainButton()->isVisible());
}

TEST_F(ProfileSheet, SavedTimeSurvivesALaterFailedSave)
{
    auto sheet = openSheet();
    EXPECT_TRUE(sheet->savedText().isEmpty());
    saveAndWait(*sheet);
    ASSERT_TRUE(sheet->savedAt());
    const QDateTime savedAt = *sheet->savedAt();
    const QString savedText = sheet->savedText();
    EXPECT_TRUE(savedText.startsWith(QStringLiteral("Saved "))) << savedText.toStdString();
    EXPECT_TRUE(sheet->isVisible());
    saveScreenshot(sheet.get(), QStringLiteral("profile-sheet-saved.png"));

    service.failNext(kProfilePath, 404);
    sheet->field(Field::website)->setText(QStringLiteral("https://nova.example"));
    saveAndWait(*sheet);
    EXPECT_EQ(sheet->savedAt(), savedAt);
    EXPECT_EQ(sheet->savedText(), savedText);
    EXPECT_EQ(sheet->errorMessage(),
              QStringLiteral("No session found for that link. Double-check it's the current console link."));
    EXPECT_EQ(sheet->field(Field::website)->text(), QStringLiteral("https://nova.example"));
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    EXPECT_EQ(savedNames, QStringList{QStringLiteral("Nova")}) << "only the save the service took reports its name";
}

TEST_F(ProfileSheet, OneSaveAtATimeAndNoneAfterTheSheetIsGone)
{
    auto sheet = openSheet();
    service.delayNext(kProfilePath, 300);
    sheet->save();
    EXPECT_EQ(sheet->saveButton()->text(), QStringLiteral("Saving"));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    QTest::keyClick(sheet.get(), Qt::Key_S, Qt::ControlModifier);
    sheet->save();
    QSignalSpy saved(sheet.get(), &ProfileView::saveFinished);
    ASSERT_TRUE(saved.wait(10000));
    EXPECT_EQ(posts().size(), 1);
    EXPECT_EQ(sheet->saveButton()->text(), QStringLiteral("Save profile"));

    // A save that outlives its sheet lands without touching it, and still reports the name.
    service.delayNext(kProfilePath, 100);
    QSignalSpy received(&service, &FakeCratewiseService::requestReceived);
    sheet->field(Field::displayName)->setText(QStringLiteral(" Nova Live "));
    sheet->save();
    sheet.reset();
    ASSERT_TRUE(received.wait(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return savedNames.size() == 2; }, 10000));
    EXPECT_EQ(posts().size(), 2);
    EXPECT_EQ(savedNames, (QStringList{QStringLiteral("Nova"), QStringLiteral(" Nova Live ")}));
}

TEST_F(ProfileSheet, LinksThatCannotBeEncodedFailTheSaveInsteadOfClearingThem)
{
    ProfilePayload profile = ProfilePayload::empty();
    QString broken = QStringLiteral("Reviews");
    broken.append(QChar(0xD800));
    profile.reviewLinks = {ReviewLink::create(broken, QStringLiteral("https://reviews.example"))};
    const ServiceBodyResult result = await(AccountClient(service.baseUrl()).saveProfile(profile));
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(posts().isEmpty());
}

TEST_F(ProfileSheet, PictureChangeIsReportedAtOnceAndNotPosted)
{
    auto sheet = openSheet();
    sheet->avatarButton()->click();
    ProfileAvatarEditorView *editor = sheet->avatarEditor();
    ASSERT_TRUE(editor);
    const QString seed = editor->cells().at(3)->seed();
    editor->avatarChoice()->pickPortrait(seed);
    editor->save();
    ASSERT_EQ(avatarChanges.size(), 1);
    EXPECT_EQ(avatarChanges[0].seed, seed);
    EXPECT_EQ(sheet->currentAvatarSeed(), seed);
    EXPECT_FALSE(sheet->avatarEditor());
    saveScreenshot(sheet.get(), QStringLiteral("profile-sheet-new-picture.png"));
    sheet->cancel();
    QTest::qWait(50);
    EXPECT_TRUE(posts().isEmpty());
    EXPECT_EQ(avatarChanges.size(), 1);
}

TEST_F(ProfileSheet, LogOutClosesTheSheetThenSignsOut)
{
    auto sheet = openSheet();
    const qsizetype requests = service.requests().size();
    sheet->findChild<QAbstractButton *>(QStringLiteral("logOut"))->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(service.requests().size(), requests);
}

// The links editor on its own: rows, the limit, removal.
TEST(ReviewLinks, RowsUpToTheLimitAndRemovalFromTheMiddle)
{
    QList<ReviewLink> bound;
    ReviewLinksEditor editor({}, true, 6, nullptr);
    QObject::connect(&editor, &ReviewLinksEditor::linksChanged,
                     [&bound](const QList<ReviewLink> &links) { bound = links; });
    editor.resize(480, 500);
    editor.show();
    EXPECT_TRUE(editor.nameFields().isEmpty());
    EXPECT_TRUE(editor.addButton()->isVisible());
    for (int added = 1; added <= 6; ++added) {
        editor.addButton()->click();
        EXPECT_EQ(bound.size(), added);
        EXPECT_EQ(editor.addButton()->isVisible(), added < 6) << added;
    }
    EXPECT_EQ(editor.nameFields().size(), 6);
    // Blank rows stay as blank links.
    EXPECT_TRUE(bound[5].label.isEmpty() && bound[5].url.isEmpty());
    editor.nameFields()[1]->setText(QStringLiteral(" Second "));
    EXPECT_EQ(bound[1].label, QStringLiteral(" Second "));
    saveScreenshot(&editor, QStringLiteral("review-links-full.png"));

    const QUuid first = bound[0].id;
    const QUuid third = bound[2].id;
    editor.removeButtons()[1]->click();
    ASSERT_EQ(bound.size(), 5);
    EXPECT_EQ(bound[0].id, first);
    EXPECT_EQ(bound[1].id, third);
    EXPECT_EQ(editor.nameFields()[0]->text(), QString());
    EXPECT_TRUE(editor.addButton()->isVisible());
}

TEST(ReviewLinks, ListsOverTheLimitAreShownInFull)
{
    struct Case {
        int count;
        int maxLinks;
        bool addShown;
    };
    const Case cases[] = {{7, 6, false}, {6, 6, false}, {0, 0, false}, {0, -1, false}, {0, 6, true}};
    for (const Case &c : cases) {
        QList<ReviewLink> links;
        for (int i = 0; i < c.count; ++i)
            links.append(
                ReviewLink::create(QStringLiteral("Place %1").arg(i), QStringLiteral("https://r.example/%1").arg(i)));
        ReviewLinksEditor editor(links, false, c.maxLinks, nullptr);
        editor.show();
        EXPECT_EQ(editor.nameFields().size(), c.count) << c.count << "/" << c.maxLinks;
        EXPECT_EQ(editor.addButton()->isVisible(), c.addShown) << c.count << "/" << c.maxLinks;
        if (c.count == 7) {
            EXPECT_EQ(editor.nameFields()[6]->text(), QStringLiteral("Place 6"));
            EXPECT_EQ(editor.addressFields()[6]->text(), QStringLiteral("https://r.example/6"));
        }
    }
}

} // namespace
