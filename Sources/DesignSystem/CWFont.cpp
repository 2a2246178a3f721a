#include "DesignSystem/CWFont.h"

#include <array>
#include <cmath>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QStringList>

namespace CWFont {
namespace {

// First installed family wins; all come from the packages scripts/setup installs.
QStringList candidates(Design design)
{
    switch (design) {
    case Design::standard:
        return {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")};
    case Design::serif:
        return {QStringLiteral("Noto Serif"), QStringLiteral("DejaVu Serif"), QStringLiteral("Liberation Serif")};
    case Design::rounded:
        return {QStringLiteral("Comfortaa")};
    case Design::monospaced:
        return {QStringLiteral("Noto Sans Mono"), QStringLiteral("DejaVu Sans Mono"),
                QStringLiteral("Liberation Mono")};
    }
    return {};
}

QString resolveFamily(Design design)
{
    const QStringList installed = QFontDatabase::families();
    for (const QString &name : candidates(design)) {
        if (installed.contains(name, Qt::CaseInsensitive))
            return name;
    }
    switch (design) {
    case Design::monospaced:
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    case Design::rounded:
        return resolveFamily(Design::standard);
    default:
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }
}

} // namespace

QString family(Design design)
{
    // Resolved once per process: the installed fonts do not change while it runs.
    static QHash<int, QString> cache;
    auto it = cache.constFind(int(design));
    if (it == cache.cend())
        it = cache.insert(int(design), resolveFamily(design));
    return *it;
}

QFont font(qreal pixelSize, QFont::Weight weight, Design design)
{
    QFont result(family(design));
    result.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    result.setWeight(weight);
    if (design == Design::monospaced)
        result.setStyleHint(QFont::Monospace);
    else if (design == Design::serif)
        result.setStyleHint(QFont::Serif);
    else
        result.setStyleHint(QFont::SansSerif);
    return result;
}

QFont tracked(QFont font, qreal pixels)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, pixels);
    return font;
}

bool hasTabularDigits(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (std::abs(metrics.horizontalAdvance(QLatin1Char(digit)) - zero) > 0.01)
            return false;
    }
    return true;
}

QFont withMonospacedDigits(QFont font)
{
    if (hasTabularDigits(font))
        return font;
    const std::array fallbacks = {Design::standard, Design::monospaced};
    for (Design design : fallbacks) {
        QFont candidate = font;
        candidate.setFamily(family(design));
        if (hasTabularDigits(candidate))
            return candidate;
    }
    return font;
}

} // namespace CWFont
