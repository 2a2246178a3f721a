#include "ShellTestSupport.h"

#include <QAbstractButton>

bool clickButton(QWidget *root, const char *name)
{
    auto *button = root ? root->findChild<QAbstractButton *>(QString::fromLatin1(name)) : nullptr;
    if (!button)
        return false;
    button->click();
    return true;
}
