#pragma once

#include "DesignSystem/Components/CWButton.h"

// The close button of a sheet: the "xmark" symbol in the icon style, answering
// Escape. It closes nothing itself; the sheet connects `clicked` to its cancel
// action.
class CWDismissButton final : public CWButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWDismissButton)

public:
    explicit CWDismissButton(QWidget *parent = nullptr);
};
