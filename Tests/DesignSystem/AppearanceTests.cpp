#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWBrandLockup.h"
#include "DesignSystem/Components/CWElidedLabel.h"
#include "DesignSystem/Components/CWEmptyState.h"
#include "DesignSystem/Components/CWField.h"
#include "DesignSystem/Components/CWHeader.h"
#include "DesignSystem/Components/CWLabel.h"
#include "DesignSystem/Components/CWLinkButton.h"
#include "Profile/HumanAvatarCatalog.h"
#include "Profile/ProfileAvatarEditorView.h"
#include "Profile/ProfilePhotoCropView.h"
#include "Profile/ReviewLinksEditor.h"
#include "ImageChecks.h"

// Widgets in a window that follows the desktop's appearance, as the tray panel
// does, switched from dark to light: what they draw afterwards is in the light
// colours, not in those they were made with.

using CWColor::Name;

namespace {

const QString kAccount = QStringLiteral("dj@example.com");

// How far the pixel of `image` (within `region`, or all of it) nearest to
// `color` is from it, in the largest channel difference.
int nearestDistance(const QImage &image, const QColor &color, QRect region = {})
{
    const QRect area = region.isNull() ? image.rect() : region.intersected(image.rect());
    int nearest = 256;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            nearest = std::min(nearest,
                               std::max({std::abs(pixel.red() - color.red()), std::abs(pixel.green() - color.green()),
                                         std::abs(pixel.blue() - color.blue())}));
        }
    }
    return nearest;
}

// Close enough for the solid middle of a glyph or a symbol; a colour left over
// from the other appearance never comes this near.
constexpr int kDrawnIn = 20;

// A window following the desktop's appearance, dark to begin with. The desktop
// is dark again afterwards, for the tests that follow.
class FollowingWindow {
public:
    FollowingWindow()
    {
        CWColor::setSystemAppearance(Appearance::dark);
        CWColor::followSystemAppearance(&window);
        layout = new QVBoxLayout(&window);
    }
    ~FollowingWindow() { CWColor::setSystemAppearance(Appearance::dark); }
    Q_DISABLE_COPY_MOVE(FollowingWindow)

    QWidget window;
    QVBoxLayout *layout;
};

// The label under `parent` showing the largest symbol.
QLabel *largestSymbol(QWidget *parent)
{
    QLabel *largest = nullptr;
    for (QLabel *label : parent->findChildren<QLabel *>()) {
        if (!label->pixmap().isNull() && (!largest || label->pixmap().width() > largest->pixmap().width()))
            largest = label;
    }
    return largest;
}

struct Case {
    const char *what;
    // Builds the widget in `window` and answers the part drawn in `drawn`.
    std::function<QWidget *(FollowingWindow &window)> build;
    Name drawn;
    // Where in that part to look; all of it when empty.
    QRect region = {};
};

void expectFollowsTheWindow(const Case &c)
{
    SCOPED_TRACE(c.what);
    FollowingWindow following;
    QWidget *part = c.build(following);
    ASSERT_NE(part, nullptr);
    following.window.show();
    EXPECT_LE(nearestDistance(part->grab().toImage(), CWColor::resolve(c.drawn, Appearance::dark), c.region), kDrawnIn);

    CWColor::setSystemAppearance(Appearance::light);
    EXPECT_EQ(CWColor::appearanceOf(part), Appearance::light);
    EXPECT_LE(nearestDistance(part->grab().toImage(), CWColor::resolve(c.drawn, Appearance::light), c.region),
              kDrawnIn);
}

} // namespace

TEST(Appearance, TextTakesTheNewColourOfItsWindow)
{
    const QString sample = QStringLiteral("Weekend MMM");
    const Case cases[] = {
        {"text made in its window",
         [&](FollowingWindow &w) {
             auto *text = new CWLabel(sample, 32, QFont::Bold, Name::ink, &w.window);
             w.layout->addWidget(text);
             return text;
         },
         Name::ink},
        {"text made apart and placed in the window later",
         [&](FollowingWindow &w) {
             auto *text = new CWLabel(sample, CWFont::font(32, QFont::Bold), Name::marigold);
             w.layout->addWidget(text);
             return text;
         },
         Name::marigold},
        {"text given another colour",
         [&](FollowingWindow &w) {
             auto *text = new CWLabel(sample, 32, QFont::Bold, Name::ink, &w.window);
             text->setColor(Name::rose);
             w.layout->addWidget(text);
             return text;
         },
         Name::rose},
        {"an elided label given a colour",
         [&](FollowingWindow &w) {
             auto *label = new CWElidedLabel(1, &w.window);
             label->setFont(CWFont::font(32, QFont::Bold));
             label->setColor(Name::ink);
             label->setFullText(sample);
             w.layout->addWidget(label);
             return label;
         },
         Name::ink},
        {"a button that reads as text",
         [&](FollowingWindow &w) {
             auto *button = new CWLinkButton(sample, CWFont::font(32, QFont::Bold), Name::muted, 0, &w.window);
             w.layout->addWidget(button);
             return button;
         },
         Name::muted},
        {"a screen's title",
         [&](FollowingWindow &w) {
             auto *header = new CWHeader(CWHeader::Style::sheet, sample, QStringLiteral("Caption"), &w.window);
             w.layout->addWidget(header);
             return header->titleLabel();
         },
         Name::ink},
    };
    for (const Case &c : cases)
        expectFollowsTheWindow(c);
}

// The colours a widget sets on its children or bakes into pixmaps.
TEST(Appearance, WidgetsReapplyTheirOwnColours)
{
    const Case cases[] = {
        {"a field's typed text",
         [](FollowingWindow &w) {
             auto *field = new CWField(QString(), false, 34, &w.window);
             field->lineEdit()->setFont(CWFont::font(32, QFont::Bold));
             field->setText(QStringLiteral("MMM"));
             w.layout->addWidget(field);
             return field->lineEdit();
         },
         Name::ink},
        {"the brand's name",
         [](FollowingWindow &w) {
             auto *lockup = new CWBrandLockup(22, &w.window);
             w.layout->addWidget(lockup);
             return lockup;
         },
         Name::ink},
        {"an empty state's symbol",
         [](FollowingWindow &w) {
             auto *state = new CWEmptyState(QStringLiteral("music.note.house"), QStringLiteral("Title"),
                                            QStringLiteral("Message"), &w.window);
             w.layout->addWidget(state);
             return largestSymbol(state);
         },
         Name::faint},
        {"the review links' heading",
         [](FollowingWindow &w) {
             auto *editor = new ReviewLinksEditor({}, true, 3, &w.window);
             w.layout->addWidget(editor);
             return editor->findChild<CWLabel *>();
         },
         Name::muted},
        {"the picture editor's scrolled base",
         [](FollowingWindow &w) {
             const QString seed = HumanAvatarCatalog::seed(kAccount, 5, AvatarEdition::dj);
             auto *editor = new ProfileAvatarEditorView(kAccount, seed, std::nullopt, {}, {}, &w.window);
             w.layout->addWidget(editor);
             return editor->gridContent();
         },
         Name::base, QRect(0, 0, 3, 3)},
        {"the crop sheet's zoom symbol",
         [](FollowingWindow &w) {
             QImage photo(400, 300, QImage::Format_RGB32);
             photo.fill(Qt::darkGreen);
             auto *crop =
                 new ProfilePhotoCropView(photo, {}, {}, ProfilePhotoCropView::kDefaultViewportSide, &w.window);
             w.layout->addWidget(crop);
             return largestSymbol(crop);
         },
         Name::muted},
    };
    for (const Case &c : cases)
        expectFollowsTheWindow(c);
}
