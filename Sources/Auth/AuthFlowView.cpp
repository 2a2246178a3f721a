/*
 * Runs the sign-in screen as up to three steps: ask for an email, enter the code, then choose a
 * name and picture when the verified account needs them. One card holds the current step;
 * showStage() decides whether that step is kept or replaced, and swapStep() slides the old one
 * out. Steps report back through callbacks, sign-in links come in from the router, and both meet
 * in m_links, whose answer may open the code step with a code offered. finishLogin() ends the
 * flow: it sets m_finished, after which late results and links are ignored, and hands the session
 * over.
 */
#include "Auth/AuthFlowView.h"
#include "Auth/KeyringNotice.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "Auth/DeepLinkRouter.h"
#include "Auth/Steps/EnterCodeView.h"
#include "Auth/Steps/RequestCodeView.h"
#include "Auth/Steps/WelcomeNameView.h"
#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/AudioReactiveParticleField.h"
#include "DesignSystem/Components/CWBrandLockup.h"
#include "DesignSystem/Components/CWField.h"
#include "DesignSystem/Components/CWLabel.h"
#include "DesignSystem/Components/CWLinkButton.h"
#include "DesignSystem/Components/CWSymbol.h"
#include "DesignSystem/Motion.h"
#include "Profile/AvatarPreference.h"
#include "Profile/AvatarPreferenceStore.h"

namespace {

constexpr int kMinimumWidth = 820;
constexpr int kMinimumHeight = 540;
constexpr int kContentInset = 34;
constexpr int kMinimumGap = 36;
constexpr int kCardWidth = 408;
constexpr int kCardRadius = 24;
constexpr int kCardSideInset = 32;
constexpr int kCardShadowBlur = 18;
constexpr int kPillHeight = 30;
constexpr qreal kEntranceRise = 12;
constexpr int kFooterSymbolSide = 12;

QWidget *symbolText(const QString &symbol, const QString &text, QWidget *parent)
{
    auto *item = new QWidget(parent);
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(new CWSymbol(symbol, kFooterSymbolSide, CWColor::Name::faint, item));
    row->addWidget(new CWLabel(text, 11, QFont::Medium, CWColor::Name::faint, item));
    return item;
}

// The move of an entering or leaving step: it comes in from the trailing edge and
// leaves toward the leading edge, fading as it goes.
void placeStep(QWidget *step, qreal offset, qreal opacity)
{
    if (!step)
        return;
    // Only x is animated; y stays where the layout put the step, so swapStep() must lay it out
    // first.
    step->move(qRound(offset), step->y());
    // The effect is looked up afresh because setFading() deletes and replaces it; a step that is
    // not fading just moves.
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(step->graphicsEffect()))
        effect->setOpacity(opacity);
}

// Qt cannot draw a graphics effect inside another one (it prints painter faults
// and draws nothing): while a step or the card fades, the effects inside it (the
// sign-in button's shadow) rest.
void setInnerEffectsEnabled(QWidget *root, bool enabled)
{
    if (!root)
        return;
    for (QWidget *child : root->findChildren<QWidget *>()) {
        if (QGraphicsEffect *effect = child->graphicsEffect())
            effect->setEnabled(enabled);
    }
}

// The card is as tall as its width needs: a wrapped label asks for all its lines,
// or the card's layout squeezes the step under it instead.
void askForWrappedLines(QLabel *label)
{
    // The wrap width is what the card's side insets leave: 408 - 2 * 32 = 344 pixels. The height
    // is unbounded so that the rectangle grows with the number of lines. It is measured once, so
    // call this again after a change of text.
    const QRect lines = QFontMetrics(label->font())
                            .boundingRect(QRect(0, 0, kCardWidth - 2 * kCardSideInset, QWIDGETSIZE_MAX),
                                          Qt::TextWordWrap, label->text());
    label->setMinimumHeight(lines.height());
}

// Fades `widget` through an opacity effect of its own, or ends the fade.
void setFading(QWidget *widget, bool fading, qreal opacity = 1)
{
    if (!widget)
        return;
    setInnerEffectsEnabled(widget, !fading);
    if (!fading) {
        // Qt deletes the installed effect here, as it does when another one replaces it, so no
        // pointer to it may be kept.
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(opacity);
    widget->setGraphicsEffect(effect);
}

} // namespace

// Build order matters: the step host needs its layout before showStage() near the end puts the
// first step in it, and the footer reads m_baseURL. Child widgets belong to their Qt parents. The
// router may be null, in which case no sign-in link reaches this screen.
AuthFlowView::AuthFlowView(QUrl baseURL, DeepLinkRouter *router, std::function<void(const AccountSession &)> onLoggedIn,
                           QWidget *parent)
    : QWidget(parent)
    , m_baseURL(std::move(baseURL))
    , m_router(router)
    , m_onLoggedIn(std::move(onLoggedIn))
    , m_ribbon(new AudioReactiveParticleField(this))
    , m_content(new QWidget(this))
    , m_card(new QWidget(m_content))
    , m_title(new CWLabel(QString(), 30, QFont::DemiBold, CWColor::Name::ink, m_card))
    , m_subtitle(new CWLabel(QString(), 14, QFont::Normal, CWColor::Name::muted, m_card))
    , m_stepHost(new QWidget(m_card))
    , m_linkNotice(new CWLabel(QString(), 12, QFont::Normal, CWColor::Name::muted, m_card))
    , m_keyringNotice(new CWLabel(QString(), 12, QFont::Normal, CWColor::Name::marigold, m_card))
    , m_differentEmail(new CWLinkButton(tr("Use a different email"), CWFont::font(13, QFont::Medium),
                                        CWColor::Name::muted, 0, m_card))
    , m_stageAnimation(new QVariantAnimation(this))
    , m_entranceAnimation(new QVariantAnimation(this))
{
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    RibbonInputs ribbon;
    ribbon.isPlaying = false;
    ribbon.baseOpacity = 0.18;
    ribbon.verticalPosition = 0.58;
    ribbon.animatesWhenIdle = true;
    m_ribbon->setInputs(ribbon);
    m_ribbon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ribbon->lower();

    m_card->setObjectName(QStringLiteral("authContent"));
    m_card->installEventFilter(this);
    m_card->setFixedWidth(kCardWidth);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(CWFont::tracked(m_title->font(), -0.6));
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setWordWrap(true);
    m_linkNotice->setObjectName(QStringLiteral("linkNotice"));
    m_linkNotice->setWordWrap(true);
    m_linkNotice->hide();
    // Why the stored sign-in was not used, while the keyring is in trouble.
    m_keyringNotice->setObjectName(QStringLiteral("keyringNotice"));
    m_keyringNotice->setWordWrap(true);
    auto sayKeyring = [this](KeyringStatus::Trouble trouble) {
        if (trouble != KeyringStatus::Trouble::none) {
            m_keyringNotice->setText(KeyringNotice::reading(trouble));
            askForWrappedLines(m_keyringNotice);
        }
        m_keyringNotice->setVisible(trouble != KeyringStatus::Trouble::none);
    };
    sayKeyring(KeyringStatus::shared()->trouble());
    connect(KeyringStatus::shared(), &KeyringStatus::troubleChanged, this, sayKeyring);
    m_differentEmail->setObjectName(QStringLiteral("differentEmailButton"));
    connect(m_differentEmail, &QPushButton::clicked, this, [this] {
        m_links.stepChanged();
        showStage(Stage::requestCode, QString());
        showLinkNotice();
    });

    auto *stepLayout = new QVBoxLayout(m_stepHost);
    stepLayout->setContentsMargins(0, 0, 0, 0);

    auto *heading = new QVBoxLayout;
    heading->setSpacing(7);
    heading->addWidget(m_title);
    heading->addWidget(m_subtitle);

    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(kCardSideInset, 30, kCardSideInset, 30);
    cardLayout->setSpacing(26);
    cardLayout->addLayout(heading);
    cardLayout->addWidget(m_stepHost);
    cardLayout->addWidget(m_linkNotice);
    cardLayout->addWidget(m_keyringNotice);
    cardLayout->addWidget(m_differentEmail, 0, Qt::AlignLeft);

    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(kContentInset, kContentInset, kContentInset, kContentInset);
    column->setSpacing(0);
    column->addWidget(makeBrandBar());
    // Two equal expanding gaps keep the card centred between bar and footer; neither shrinks below
    // 36 pixels.
    column->addItem(new QSpacerItem(0, kMinimumGap, QSizePolicy::Minimum, QSizePolicy::Expanding));
    column->addWidget(m_card, 0, Qt::AlignHCenter);
    column->addItem(new QSpacerItem(0, kMinimumGap, QSizePolicy::Minimum, QSizePolicy::Expanding));
    column->addWidget(makeFooter());

    m_stageAnimation->setEasingCurve(CWMotion::stageCurve());
    m_stageAnimation->setDuration(CWMotion::kStageChangeMs);
    m_stageAnimation->setStartValue(0.0);
    m_stageAnimation->setEndValue(1.0);
    // `progress` is already eased. The step host is 344 pixels wide, so at 0.25 the entering step
    // stands at x 258 with opacity 0.25, and the leaving one at -86 with opacity 0.75.
    connect(m_stageAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const qreal progress = value.toReal();
        const qreal width = m_stepHost->width();
        placeStep(m_step, (1 - progress) * width, progress);
        placeStep(m_leavingStep, -progress * width, 1 - progress);
    });
    // Emitted when the animation reaches its end, not when stop() cuts it short; swapStep()
    // therefore calls finishSwap() itself in that case.
    connect(m_stageAnimation, &QVariantAnimation::finished, this, &AuthFlowView::finishSwap);

    m_entranceAnimation->setEasingCurve(CWMotion::stageCurve());
    m_entranceAnimation->setDuration(CWMotion::kEntranceMs);
    m_entranceAnimation->setStartValue(0.0);
    m_entranceAnimation->setEndValue(1.0);
    connect(m_entranceAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const qreal progress = value.toReal();
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_card->graphicsEffect()))
            effect->setOpacity(progress);
        m_content->layout()->activate();
        m_card->move(m_card->x(), m_card->y() + qRound((1 - progress) * kEntranceRise));
        update();
    });
    connect(m_entranceAnimation, &QVariantAnimation::finished, this, [this] {
        setFading(m_card, false);
        m_content->layout()->invalidate();
        update();
    });

    // Nothing leaves and the view is still hidden, so the first step appears without a slide.
    showStage(Stage::requestCode, QString());
    if (m_router) {
        // A link that came while no sign-in screen was there (the DJ was signed in)
        // came before any code this screen will ask for: its code is not for them.
        m_router->setPendingCode(std::nullopt);
        connect(m_router, &DeepLinkRouter::pendingCodeChanged, this, &AuthFlowView::pendingCodeChanged);
    }
}

AuthFlowView::~AuthFlowView() = default;

QString AuthFlowView::stepIdentifier(Stage stage)
{
    switch (stage) {
    case Stage::requestCode:
        return QStringLiteral("request-code");
    case Stage::enterCode:
        return QStringLiteral("enter-code");
    case Stage::needsName:
        return QStringLiteral("needs-name");
    }
    Q_UNREACHABLE();
}

void AuthFlowView::setReducedMotion(bool reduced)
{
    if (m_reducedMotion == reduced)
        return;
    m_reducedMotion = reduced;
    m_ribbon->setReducedMotion(reduced);
}

// Null while another step is current. During a slide m_step is already the entering step, so this
// and the two getters below do not return the leaving one.
RequestCodeView *AuthFlowView::requestCodeView() const
{
    return qobject_cast<RequestCodeView *>(m_step.data());
}

EnterCodeView *AuthFlowView::enterCodeView() const
{
    return qobject_cast<EnterCodeView *>(m_step.data());
}

WelcomeNameView *AuthFlowView::welcomeNameView() const
{
    return qobject_cast<WelcomeNameView *>(m_step.data());
}

bool AuthFlowView::isAnimating() const
{
    return m_stageAnimation->state() == QAbstractAnimation::Running
           || m_entranceAnimation->state() == QAbstractAnimation::Running;
}

QWidget *AuthFlowView::makeBrandBar()
{
    auto *bar = new QWidget(m_content);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(11);
    row->addWidget(new CWBrandLockup(34, bar), 0, Qt::AlignVCenter);
    row->addStretch();

    m_pill = new QWidget(bar);
    m_pill->setObjectName(QStringLiteral("passwordlessPill"));
    m_pill->setFixedHeight(kPillHeight);
    m_pill->installEventFilter(this);
    auto *pillRow = new QHBoxLayout(m_pill);
    pillRow->setContentsMargins(11, 0, 11, 0);
    pillRow->setSpacing(5);
    pillRow->addWidget(new CWSymbol(QStringLiteral("lock.open.fill"), kFooterSymbolSide, CWColor::Name::faint, m_pill));
    pillRow->addWidget(new CWLabel(tr("Passwordless sign in"), 11, QFont::Medium, CWColor::Name::faint, m_pill));
    row->addWidget(m_pill, 0, Qt::AlignVCenter);
    return bar;
}

QWidget *AuthFlowView::makeFooter()
{
    auto *footer = new QWidget(m_content);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    row->addWidget(symbolText(QStringLiteral("macbook"), tr("Native desktop app"), footer));
    row->addWidget(symbolText(QStringLiteral("waveform"), tr("Audio stays local"), footer));
    row->addStretch();

    auto *host = new QWidget(footer);
    auto *hostRow = new QHBoxLayout(host);
    hostRow->setContentsMargins(0, 0, 0, 0);
    hostRow->setSpacing(6);
    // The pixmap is made in device pixels: at a ratio of 2 it is 12 by 12, while the painter below
    // still works in 6 by 6 logical units.
    QPixmap dot(QSize(6, 6) * devicePixelRatioF());
    dot.setDevicePixelRatio(devicePixelRatioF());
    dot.fill(Qt::transparent);
    {
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(CWColor::of(CWColor::Name::positive, this));
        painter.drawEllipse(QRectF(0, 0, 6, 6));
    }
    auto *dotLabel = new QLabel(host);
    dotLabel->setPixmap(dot);
    hostRow->addWidget(dotLabel);
    const QString hostName = m_baseURL.host().isEmpty() ? m_baseURL.toString() : m_baseURL.host();
    auto *hostLabel = new CWLabel(hostName, 11, QFont::Medium, CWColor::Name::faint, host);
    hostLabel->setObjectName(QStringLiteral("hostLabel"));
    hostRow->addWidget(hostLabel);
    row->addWidget(host);
    return footer;
}

QWidget *AuthFlowView::makeStep(Stage stage, const QString &email)
{
    switch (stage) {
    case Stage::requestCode: {
        auto *request = new RequestCodeView(
            m_baseURL, [this](const QString &posted) { codeSent(posted); }, m_stepHost);
        // `request` is also the sender, so the captured pointer is valid whenever this runs.
        // m_links learns the posted address at the start, before any answer comes.
        connect(request, &RequestCodeView::sendingChanged, this, [this, request](bool sending) {
            if (sending) {
                m_links.requestStarted(request->email());
                return;
            }
            // A request that failed: a link that waited for it is taken as if it came now.
            if (!m_finished)
                useLink(m_links.takeHeldLink(linkScreen()));
        });
        return request;
    }
    case Stage::enterCode: {
        auto *enterCode = new EnterCodeView(
            m_baseURL, email, [this](const QString &verified, bool needsName) { codeVerified(verified, needsName); },
            m_stepHost);
        // textEdited comes from the user's typing, not from setText(), so a code put in that way
        // does not count as an edit.
        connect(enterCode->codeField()->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) {
            m_links.codeEdited(text);
            showLinkNotice();
        });
        return enterCode;
    }
    case Stage::needsName:
        return new WelcomeNameView(
            m_baseURL, email,
            [this](const QString &name, const AvatarPreference &preference) { profileChosen(name, preference); },
            m_stepHost);
    }
    Q_UNREACHABLE();
}

// Three outcomes: the same stage and address change nothing, the same stage with another address
// keeps the step widget, and another stage builds a new one. m_step is tested too, so that the
// very first call builds a step even if m_stage already has that value.
void AuthFlowView::showStage(Stage stage, const QString &email)
{
    const bool sameCase = m_step && stage == m_stage;
    if (sameCase && email == m_email)
        return;
    m_stage = stage;
    m_email = email;
    // The step is the same while the case is: only its address changes.
    if (sameCase) {
        if (EnterCodeView *enterCode = enterCodeView())
            enterCode->setEmail(email);
    } else {
        swapStep(makeStep(stage, email));
    }
    updateHeading();
}

// Makes `step` current at once and animates only what is seen, so callers can use enterCodeView()
// and the like directly afterwards.
void AuthFlowView::swapStep(QWidget *step)
{
    // One slide at a time: a running one is ended on the spot, which removes its leaving step
    // before m_leavingStep is taken for the next.
    if (m_stageAnimation->state() == QAbstractAnimation::Running) {
        m_stageAnimation->stop();
        finishSwap();
    }
    auto *layout = m_stepHost->layout();
    QWidget *leaving = m_step;
    m_step = step;
    // Out of the layout, the old step no longer takes room beside the new one, but it stays a
    // child of the step host and can still be drawn sliding.
    if (leaving)
        layout->removeWidget(leaving);
    layout->addWidget(step);
    step->show();

    // During the entrance the card itself fades, and effects cannot nest: a step
    // that changes then changes at once.
    const bool animate = leaving && isVisible() && m_entranceAnimation->state() != QAbstractAnimation::Running;
    if (!animate) {
        if (leaving) {
            leaving->hide();
            // Deferred, since the swap may have been started from a callback of this very step,
            // such as codeSent().
            leaving->deleteLater();
        }
        return;
    }
    m_leavingStep = leaving;
    setFading(leaving, true);
    setFading(step, true, 0);
    leaving->raise();
    // Gives the new step its size and y now; placeStep() keeps that y while it moves the step one
    // width to the right.
    layout->activate();
    placeStep(step, m_stepHost->width(), 0);
    m_stageAnimation->start();
}

// Reached from the animation's end or from a new swap cutting in. A second call finds
// m_leavingStep cleared and deletes nothing twice.
void AuthFlowView::finishSwap()
{
    if (QWidget *leaving = m_leavingStep.data()) {
        m_leavingStep.clear();
        leaving->hide();
        leaving->deleteLater();
    }
    if (m_step) {
        setFading(m_step, false);
        // A slide cut short leaves the step part of the way across; the invalidated layout puts it
        // back in place.
        m_stepHost->layout()->invalidate();
    }
}

void AuthFlowView::updateHeading()
{
    switch (m_stage) {
    case Stage::requestCode:
        m_title->setText(tr("Log in"));
        m_subtitle->setText(tr("There is no password. We email you a code that works once."));
        break;
    case Stage::enterCode:
        m_title->setText(tr("Check your inbox"));
        m_subtitle->setText(tr("Enter the six-character code we sent you."));
        break;
    case Stage::needsName:
        m_title->setText(tr("Set up your profile"));
        m_subtitle->setText(tr("Choose the name and picture guests will see."));
        break;
    }
    m_differentEmail->setVisible(m_stage != Stage::requestCode);
    askForWrappedLines(m_subtitle);
}

void AuthFlowView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Showing the view again, after it was hidden for example, does not replay the entrance.
    if (!m_hasAppeared) {
        m_hasAppeared = true;
        startEntrance();
    }
}

void AuthFlowView::startEntrance()
{
    setFading(m_card, true, 0);
    m_entranceAnimation->start();
}

void AuthFlowView::pendingCodeChanged()
{
    // Clearing the code further down may signal this slot again; the empty code ends that round
    // here.
    if (m_finished || !m_router || !m_router->pendingCode())
        return;
    // Taken now, used or not: a link left parked would be used by a later sign-in
    // the DJ never connected it with.
    const DeepLinkCode link = *m_router->pendingCode();
    m_router->setPendingCode(std::nullopt);
    useLink(m_links.linkArrived(link, linkScreen()));
}

// A snapshot for m_links. The flags of a step that is not current are false: while a code is being
// requested it reads requestCode, true, false, false. Take it after a stage change, not before.
SignInLinkPolicy::Screen AuthFlowView::linkScreen() const
{
    const RequestCodeView *request = requestCodeView();
    const EnterCodeView *enterCode = enterCodeView();
    return {m_stage, request && request->isSending(), enterCode && enterCode->isVerifying(),
            enterCode && enterCode->isOfferingLinkCode()};
}

// Without a fill the stage stays as it is and only the notice is refreshed, since m_links may have
// changed it.
void AuthFlowView::useLink(const std::optional<SignInLinkPolicy::Fill> &fill)
{
    if (m_finished)
        return;
    if (fill) {
        showStage(Stage::enterCode, fill->email);
        // Not null here: showStage() has just made the code step current, or kept it.
        enterCodeView()->offerLinkCode(fill->code);
    }
    showLinkNotice();
}

void AuthFlowView::showLinkNotice()
{
    if (const std::optional<QString> &notice = m_links.notice()) {
        m_linkNotice->setText(*notice);
        askForWrappedLines(m_linkNotice);
    }
    m_linkNotice->setVisible(m_links.notice().has_value());
}

// Moves on only while the request step is still current: a link may have opened the code step
// before the answer came, and a late call must not replace its address.
void AuthFlowView::codeSent(const QString &postedEmail)
{
    if (m_finished || m_stage != Stage::requestCode)
        return;
    m_links.codeSent(postedEmail);
    // The stage changes before the held link is taken, because linkScreen() must already report
    // the code step by then.
    showStage(Stage::enterCode, postedEmail);
    // Only a link that came while this code was asked for; none from before it.
    useLink(m_links.takeHeldLink(linkScreen()));
}

void AuthFlowView::codeVerified(const QString &verifiedEmail, bool needsName)
{
    // A result for an address the stage no longer shows is stale.
    if (m_finished || m_stage != Stage::enterCode || verifiedEmail != m_email)
        return;
    m_links.codeVerified(verifiedEmail);
    if (needsName) {
        m_links.stepChanged();
        showStage(Stage::needsName, verifiedEmail);
        showLinkNotice();
        return;
    }
    // A returning account keeps the seed and photo stored for its address. With nothing stored,
    // the address itself becomes the seed and there is no photo. The display name is passed empty,
    // as none was asked for on this path.
    const std::optional<AvatarPreference> stored = AvatarPreferenceStore::preference(verifiedEmail);
    finishLogin(verifiedEmail, QString(), stored ? stored->seed : verifiedEmail,
                stored ? stored->photoFilename : std::nullopt);
}

// m_email is still the verified address, since codeVerified() opened this stage with it; it
// becomes the account key.
void AuthFlowView::profileChosen(const QString &displayName, const AvatarPreference &preference)
{
    if (m_finished || m_stage != Stage::needsName)
        return;
    finishLogin(m_email, displayName, preference.seed, preference.photoFilename);
}

void AuthFlowView::finishLogin(const QString &accountKey, const QString &displayName, const QString &avatarSeed,
                               const std::optional<QString> &avatarPhotoFilename)
{
    // Set before the callback, so whatever that sets off finds the flow closed. Both callers test
    // the flag, so a second login cannot follow from the same view.
    m_finished = true;
    const AccountSession session =
        AccountSession::make(m_baseURL, displayName, accountKey, avatarSeed, avatarPhotoFilename);
    if (m_onLoggedIn)
        m_onLoggedIn(session);
}

void AuthFlowView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Neither widget is in a layout of this view, so both are sized by hand to fill it; the
    // content's own layout then places the card.
    m_ribbon->setGeometry(rect());
    m_content->setGeometry(rect());
}

bool AuthFlowView::eventFilter(QObject *watched, QEvent *event)
{
    // The card and the pill draw their backgrounds here, under their children.
    if (event->type() == QEvent::Paint && (watched == m_card || watched == m_pill)) {
        auto *widget = static_cast<QWidget *>(watched);
        QPainter painter(widget);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(widget->rect());
        if (watched == m_card) {
            // A soft dark panel: layered fills feather its edge like a blur.
            painter.setPen(Qt::NoPen);
            QColor layer(0, 0, 0);
            // Each layer is nearly clear: 0.14 / 18, about 0.008. The outermost ring of pixels
            // gets one layer and the middle all 18, which comes to about 0.13, a little under 0.14
            // because the layers blend rather than add.
            layer.setAlphaF(0.14 / kCardShadowBlur);
            painter.setBrush(layer);
            for (int inset = 0; inset < kCardShadowBlur; ++inset) {
                const QRectF shape = bounds.adjusted(inset, inset, -inset, -inset);
                // The radius shrinks with the inset so that the corners stay concentric: 24 at the
                // edge, 7 for the last layer. qMax() matters only if the blur is made larger than
                // the radius.
                painter.drawRoundedRect(shape, qMax(0, kCardRadius - inset), qMax(0, kCardRadius - inset));
            }
        } else {
            // Half a pixel in, the one-pixel outline falls on whole pixels and is not cut off at
            // the edge. A height of 30 leaves 29, so the radius is 14.5.
            const QRectF capsule = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
            const qreal radius = capsule.height() / 2;
            painter.setBrush(CWColor::withOpacity(CWColor::of(CWColor::Name::raised, this), 0.52));
            painter.setPen(QPen(CWColor::withOpacity(CWColor::of(CWColor::Name::line, this), 0.72), 1));
            painter.drawRoundedRect(capsule, radius, radius);
        }
    }
    // Passing the event on, rather than returning true, lets the widget and then its children
    // paint over this background.
    return QWidget::eventFilter(watched, event);
}

void AuthFlowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), CWColor::of(CWColor::Name::base, this));

    // The wash runs from the top centre to the bottom right corner: nearly clear black, alpha 5 of
    // 255, deepens to 46 halfway, then turns into a faint marigold.
    QLinearGradient wash(QPointF(width() / 2.0, 0), QPointF(width(), height()));
    wash.setColorAt(0, QColor(0, 0, 0, qRound(255 * 0.02)));
    wash.setColorAt(0.5, QColor(0, 0, 0, qRound(255 * 0.18)));
    wash.setColorAt(1, CWColor::withOpacity(CWColor::of(CWColor::Name::marigoldWash, this), 0.08));
    painter.fillRect(rect(), wash);
}
