/*
 * Builds a centred column of a symbol, a title and a message. Stretches above and below share the
 * spare height, and a nested row holds the two texts in a column of limited width. The symbol is a
 * rendered pixmap, so a new image name has to go through applyColors() to be seen, while a new
 * title goes straight to its label.
 */
#include "DesignSystem/Components/CWEmptyState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/CWIcon.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWLabel.h"

namespace {

constexpr int kSymbolSide = 28;
constexpr int kSpacing = 10;
constexpr int kMargin = 32;
constexpr int kMessageMaxWidth = 360;

} // namespace

CWEmptyState::CWEmptyState(const QString &systemImage, const QString &title, const QString &message, QWidget *parent)
    : CWThemed(parent)
    , m_systemImage(systemImage)
    , m_symbol(new QLabel(this))
    , m_title(new CWLabel(title, 17, QFont::DemiBold, CWColor::Name::ink, this))
    , m_message(new CWLabel(message, 13, QFont::Normal, CWColor::Name::muted, this))
{
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);

    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setWordWrap(true);

    m_symbol->setFixedSize(kSymbolSide, kSymbolSide);
    m_symbol->setAlignment(Qt::AlignCenter);

    // The texts share a column at most 360 wide, centred: as wide as the space
    // allows up to that, so they wrap to their full height.
    auto *texts = new QWidget(this);
    texts->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    texts->setMaximumWidth(kMessageMaxWidth);
    auto *textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(kSpacing);
    textColumn->addWidget(m_title);
    textColumn->addWidget(m_message);
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    // The factor of 1000 against 1 gives the texts nearly all the width until their maximum stops
    // them. In a widget 600 wide the row has 600 - 64 = 536, so the texts get 360 and each side
    // about 88.
    centred->addWidget(texts, 1000);
    centred->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(kSpacing);
    layout->addStretch(1);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    layout->addLayout(centred);
    layout->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Gives the symbol its first pixmap; until this call its label is empty.
    applyColors();
}

QString CWEmptyState::title() const
{
    return m_title->text();
}
QString CWEmptyState::message() const
{
    return m_message->text();
}

void CWEmptyState::setSystemImage(const QString &systemImage)
{
    m_systemImage = systemImage;
    applyColors();
}

void CWEmptyState::setTitle(const QString &title)
{
    m_title->setText(title);
}

void CWEmptyState::applyColors()
{
    // Rendered for the screen's pixel ratio, so the symbol stays sharp on dense displays.
    m_symbol->setPixmap(
        CWIcon::pixmap(m_systemImage, kSymbolSide, CWColor::of(CWColor::Name::faint, this), devicePixelRatioF()));
}
