#pragma once

#include <functional>

#include "DesignSystem/Components/CWButton.h"

// The toolbar button that opens the one browser window: "YouTube" with a symbol
// in the events home, the symbol alone (`compact`) in the live console.
// Thread: GUI thread only.
class YouTubeBrowserButton final : public CWButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YouTubeBrowserButton)

public:
    explicit YouTubeBrowserButton(bool compact, QWidget *parent = nullptr);

    bool isCompact() const { return m_compact; }

    // What every button (and the menu command) runs to open the window; the
    // window manager sets it while it exists.
    static void setOpenWindowAction(std::function<void()> action);
    static void openWindow();

private:
    bool m_compact;
};
