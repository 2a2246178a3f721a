#pragma once

#include <functional>
#include <optional>

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "Models/AccountSession.h"
#include "Auth/SignInLinkPolicy.h"

class AudioReactiveParticleField;
class DeepLinkRouter;
class EnterCodeView;
class QLabel;
class QPushButton;
class QVariantAnimation;
class RequestCodeView;
class CWLabel;
class WelcomeNameView;
struct AvatarPreference;

// The sign-in screen: asks for a code by e-mail, takes the code (typed, or filled
// in from a sign-in link and confirmed by the DJ) and, for a new account, a name
// and picture; then hands the signed-in account to `onLoggedIn`, once.
//
// Every link it sees is taken out of the router, used or not, and a link parked
// there before the screen came is dropped; what it does with one is up to its
// SignInLinkPolicy.
// Owner: the root view. Thread: GUI thread only. Step requests still in flight when
// the flow goes away complete and are dropped.
class AuthFlowView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthFlowView)

public:
    using Stage = SignInLinkPolicy::Step;

    AuthFlowView(QUrl baseURL, DeepLinkRouter *router, std::function<void(const AccountSession &)> onLoggedIn,
                 QWidget *parent = nullptr);
    ~AuthFlowView() override;

    const QUrl &baseURL() const { return m_baseURL; }

    Stage stage() const { return m_stage; }
    // The address of the enter-code and needs-name stages; empty at request-code.
    const QString &stageEmail() const { return m_email; }
    // "request-code", "enter-code" or "needs-name".
    static QString stepIdentifier(Stage stage);

    // Reduced motion stills the ribbon backdrop; the entrance and the stage
    // changes animate either way.
    bool reducedMotion() const { return m_reducedMotion; }
    void setReducedMotion(bool reduced);

    // The current step; null for the other two.
    RequestCodeView *requestCodeView() const;
    EnterCodeView *enterCodeView() const;
    WelcomeNameView *welcomeNameView() const;
    QPushButton *differentEmailButton() const { return m_differentEmail; }
    // Says what became of the last sign-in link; hidden until one comes and after a
    // stage change.
    CWLabel *linkNotice() const { return m_linkNotice; }
    // True while a stage change or the entrance is animating.
    bool isAnimating() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeBrandBar();
    QWidget *makeFooter();
    QWidget *makeStep(Stage stage, const QString &email);
    void showStage(Stage stage, const QString &email);
    void swapStep(QWidget *step);
    void finishSwap();
    void updateHeading();
    void startEntrance();
    void pendingCodeChanged();
    SignInLinkPolicy::Screen linkScreen() const;
    void useLink(const std::optional<SignInLinkPolicy::Fill> &fill);
    void showLinkNotice();
    void codeSent(const QString &postedEmail);
    void codeVerified(const QString &verifiedEmail, bool needsName);
    void profileChosen(const QString &displayName, const AvatarPreference &preference);
    void finishLogin(const QString &accountKey, const QString &displayName, const QString &avatarSeed,
                     const std::optional<QString> &avatarPhotoFilename);

    QUrl m_baseURL;
    QPointer<DeepLinkRouter> m_router;
    std::function<void(const AccountSession &)> m_onLoggedIn;
    Stage m_stage = Stage::requestCode;
    QString m_email;
    SignInLinkPolicy m_links;
    bool m_hasAppeared = false;
    bool m_reducedMotion = false;
    bool m_finished = false;

    AudioReactiveParticleField *m_ribbon;
    QWidget *m_content;
    QWidget *m_pill = nullptr;
    QWidget *m_card;
    CWLabel *m_title;
    CWLabel *m_subtitle;
    QWidget *m_stepHost;
    CWLabel *m_linkNotice;
    CWLabel *m_keyringNotice;
    QPointer<QWidget> m_step;
    QPointer<QWidget> m_leavingStep;
    QPushButton *m_differentEmail;
    QVariantAnimation *m_stageAnimation;
    QVariantAnimation *m_entranceAnimation;
};
