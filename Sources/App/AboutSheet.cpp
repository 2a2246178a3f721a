#include "App/AboutSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "BuildConfig.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWDismissButton.h"
#include "DesignSystem/Components/CWDivider.h"
#include "DesignSystem/Components/CWHeader.h"
#include "DesignSystem/Components/CWLabel.h"
#include "Desktop/WindowPlacement.h"

namespace {

constexpr int kIconSide = 64;

} // namespace

AboutSheet::AboutSheet(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutBox"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("About Cratewise"));
    WindowPlacement::makeSheet(this);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // Sized by what it says.
    root->setSizeConstraint(QLayout::SetFixedSize);

    auto *header =
        new CWHeader(CWHeader::Style::sheet, tr("About Cratewise"), tr("The DJ's desktop app for live events."), this);
    auto *dismiss = new CWDismissButton(header);
    connect(dismiss, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addTrailing(dismiss, Qt::AlignTop);
    root->addWidget(header);
    root->addWidget(new CWDivider(this));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(32, 24, 32, 32);
    body->setSpacing(24);
    {
        auto *row = new QHBoxLayout;
        row->setSpacing(18);
        auto *icon = new QLabel(this);
        const QIcon appIcon = windowIcon();
        icon->setPixmap(appIcon.pixmap(appIcon.actualSize(QSize(kIconSide, kIconSide))));
        row->addWidget(icon, 0, Qt::AlignVCenter);
        QLabel *version = new CWLabel(tr("Cratewise %1").arg(QString::fromLatin1(BuildConfig::version)), 15,
                                      QFont::DemiBold, CWColor::Name::ink, this);
        version->setObjectName(QStringLiteral("aboutVersion"));
        version->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(version, 0, Qt::AlignVCenter);
        row->addStretch();
        body->addLayout(row);
    }
    {
        auto *row = new QHBoxLayout;
        row->addStretch();
        auto *ok = new CWButton(ButtonStyle::primary, tr("OK"), this);
        ok->setObjectName(QStringLiteral("aboutOK"));
        connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
        row->addWidget(ok);
        body->addLayout(row);
    }
    root->addLayout(body);
}
