#pragma once

#include <QObject>

// What the keyring (the desktop's Secret Service) last answered, so that what the
// app tells the DJ about it is true: there is none, it is locked, it does not
// answer, or it refused for another reason.
//
// Owner: shared() is the process's one, a child of the application object.
// Thread: lives on the GUI thread; report() may be called from any thread (the
// keyring's jobs end on a thread of their own) and takes effect on the GUI thread.
class KeyringStatus final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyringStatus)

public:
    enum class Trouble { none, noKeyring, locked, notAnswering, failed };
    Q_ENUM(Trouble)

    static KeyringStatus *shared();
    // The keyring's latest answer: none once a job of it succeeded.
    static void report(Trouble trouble);

    Trouble trouble() const { return m_trouble; }

Q_SIGNALS:
    void troubleChanged(KeyringStatus::Trouble trouble);

private:
    explicit KeyringStatus(QObject *parent);
    void setTrouble(Trouble trouble);

    Trouble m_trouble = Trouble::none;
};
