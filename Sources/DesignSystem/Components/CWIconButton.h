#pragma once

#include <QString>

class CWButton;
class QWidget;

// The square buttons that show only a symbol. The symbol says nothing to a
// screen reader or to someone who does not know it, so the words come with the
// button: `name` is what assistive technology reads, `toolTip` what shows when
// the pointer rests on it. Either may stay empty where the owner sets it as the
// button's state changes.
namespace CWIconButton {

struct Words {
    QString name = {};
    QString toolTip = {};
};

CWButton *make(const QString &symbol, const Words &words, QWidget *parent);

} // namespace CWIconButton
