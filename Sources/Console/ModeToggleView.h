#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "Models/ConsoleModels.h"

class CWStatusLabel;
class ConsoleActionQueue;
class ConsoleViewModel;
class QAbstractButton;

// The room-mode switch of the console toolbar: "Live" and "Paused", drawn from
// the last fetched state (no state: Live). A tap sends the mode, then fetches;
// taps are sent one after another in tap order. The legacy dinner mode is shown
// as a label and cannot be changed here.
// Owner: the console view. Thread: GUI only. The model must outlive it.
class ModeToggleView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModeToggleView)

public:
    explicit ModeToggleView(ConsoleViewModel *viewModel, QWidget *parent = nullptr);
    ~ModeToggleView() override;

    // The mode the buttons show as active (dinner: the label shows).
    SessionMode shownMode() const;
    bool showsDinnerLabel() const;
    void tap(SessionMode mode);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    QCoro::Task<> send(SessionMode mode);

    QPointer<ConsoleViewModel> m_viewModel;
    ConsoleActionQueue *m_actions;
    QAbstractButton *m_live = nullptr;
    QAbstractButton *m_paused = nullptr;
    CWStatusLabel *m_dinner = nullptr;
};
