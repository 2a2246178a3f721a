#pragma once

#include <optional>

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class CWButton;
class CWField;
class ConsoleActionQueue;
class ConsoleViewModel;
class QLabel;

// The toolbar's guest button ("24 joined", or "Guests" before any state) and
// its popover where the DJ sets or clears the expected room size. Saving sends
// the count (blank or "Clear": no count), then fetches; text that is not a
// whole number is not sent and the popover stays open with the field marked.
// Saves are sent one after another in the order they were made. Until the
// service has taken the newest save, reopening shows what the DJ saved rather
// than the service's count, so a refused count can be sent again.
// Owner: the console view. Thread: GUI only. The model must outlive it.
class GuestCountView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GuestCountView)

public:
    explicit GuestCountView(ConsoleViewModel *viewModel, QWidget *parent = nullptr);
    ~GuestCountView() override;

    QString buttonText() const;
    bool isPresented() const;
    QWidget *popover() const { return m_popover; }
    CWField *field() const { return m_field; }
    bool isFieldMarked() const { return m_marked; }

    // The button's tap: refills the field from the latest state and toggles the popover.
    void toggle();
    void save();
    void clear();

private:
    void refresh();
    void setMarked(bool marked);
    QCoro::Task<> send(std::optional<qint64> count, quint64 save);

    QPointer<ConsoleViewModel> m_viewModel;
    ConsoleActionQueue *m_actions;
    CWButton *m_button = nullptr;
    QWidget *m_popover = nullptr;
    CWField *m_field = nullptr;
    QLabel *m_joined = nullptr;
    QLabel *m_invalid = nullptr;
    bool m_marked = false;
    quint64 m_savesMade = 0;
    std::optional<QString> m_unsavedText; // the newest save's text until the service takes it
};
