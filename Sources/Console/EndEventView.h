#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include <QCoroTask>

#include "Networking/CratewiseClient.h"

class CWButton;
class QLabel;

// The confirmation sheet that ends the event for good. "End event" sends the
// end request; on success `onEnded` runs (the console closes), on failure the
// sheet shows the error and both buttons work again. While the request is in
// flight nothing closes the sheet: Escape and "Cancel" do nothing.
// Owner: the console view. Thread: GUI only; the request runs in the client.
class EndEventView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EndEventView)

public:
    EndEventView(CratewiseClient client, std::function<void()> onEnded, std::function<void()> onCancel,
                 QWidget *parent = nullptr);
    ~EndEventView() override;

    bool isEnding() const { return m_ending; }
    const std::optional<QString> &errorMessage() const { return m_error; }
    QString confirmText() const;

    void end();
    // Escape and closing: cancel unless ending.
    void cancel();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> run(CratewiseClient client);
    void refresh();

    const CratewiseClient m_client;
    std::function<void()> m_onEnded;
    std::function<void()> m_onCancel;
    bool m_ending = false;
    std::optional<QString> m_error;
    QLabel *m_errorLabel = nullptr;
    CWButton *m_cancel = nullptr;
    CWButton *m_confirm = nullptr;
};
