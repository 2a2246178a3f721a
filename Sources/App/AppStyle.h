#pragma once

#include <QProxyStyle>

// The platform's style, with the menu bar's overflow icon read as the PNG it is:
// Qt's own lookup lets the image reader sniff the picture, which loads every image
// format plugin (and their codec libraries) on each start, before the first window
// paints. Installed once, by main().
class AppStyle final : public QProxyStyle {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppStyle)

public:
    // `baseStyleKey`: the style this one looks like (QStyleFactory's key).
    explicit AppStyle(const QString &baseStyleKey);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};
