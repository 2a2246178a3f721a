/*
 * Builds the whole console once, in the constructor, as stacked layers: the ribbon at the bottom,
 * m_content with the controls above it and, while an event is being ended, a sheet layer on top.
 * No layout joins the layers, so resizeEvent() sizes them by hand. After construction, signals
 * from the view model, the audio preview and the session monitor lead to three refresh methods,
 * each of which works out its part afresh from current state. Showing the widget opens m_road, and
 * disappear() closes it. Both ways out, going back and ending the event, take m_onDone out before
 * calling it, so together they call it at most once.
 */
#include "Console/ConsoleView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "Platform/ReducedMotionMonitor.h"
#include "Audio/AudioPlayerInspector.h"
#include "Audio/AudioPreview.h"
#include "Audio/YouTubeAudioEngine.h"
#include "Console/ConsoleRequestObserver.h"
#include "Console/ConsoleViewModel.h"
#include "Console/EndEventView.h"
#include "Console/GuestCountView.h"
#include "Console/LiveEventRoad.h"
#include "Console/ModeToggleView.h"
#include "Console/QueueView.h"
#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/AudioReactiveParticleField.h"
#include "DesignSystem/Components/CWBrandMark.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWDivider.h"
#include "DesignSystem/Components/CWElidedLabel.h"
#include "Console/LiveRequestsHub.h"
#include "DesignSystem/Components/CWLabel.h"
#include "DesignSystem/Components/CWPanel.h"
#include "DesignSystem/Components/CWSymbol.h"
#include "Models/ConsoleModels.h"
#include "Networking/CratewiseError.h"
#include "Networking/SessionEndMonitor.h"
#include "Platform/FileManager.h"
#include "YouTube/YouTubeBrowserButton.h"

namespace {

// Dims the console behind a sheet and keeps clicks from reaching it.
class SheetLayer final : public QWidget {
public:
    explicit SheetLayer(QWidget *parent)
        : QWidget(parent)
    {
        // An event the layer leaves unhandled, such as a mouse release, would otherwise travel up
        // to the console.
        setAttribute(Qt::WA_NoMousePropagation);
    }

protected:
    // An alpha of 130 out of 255 is about half black, so the console stays recognisable behind the
    // sheet.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 130)); }
    // The base implementation ignores a press; the empty override leaves it accepted, so it ends
    // here.
    void mousePressEvent(QMouseEvent *) override {}
};

} // namespace

ConsoleView::ConsoleView(PairedSession session, std::function<void()> onDone, ReducedMotionMonitor *reducedMotion,
                         QWidget *parent)
    : ConsoleView(std::move(session), YouTubeAudioEngine::defaultResourcesDir(), std::move(onDone), reducedMotion,
                  parent)
{}

// m_road is built from m_session, not from the parameter, which has been moved from by then. This
// relies on m_session being declared before m_road in the class. m_road must also exist before the
// body runs, because viewModel() and audioEngine() go through it.
ConsoleView::ConsoleView(PairedSession session, const QString &audioResourcesDir, std::function<void()> onDone,
                         ReducedMotionMonitor *reducedMotion, QWidget *parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_onDone(std::move(onDone))
    , m_road(new LiveEventRoad(m_session, audioResourcesDir, LiveRequestsHub::shared(), this))
{
    setMinimumSize(670, 600);
    // Created before m_content because later siblings are stacked on top; the other order would
    // put the ribbon over the controls.
    m_backdrop = new AudioReactiveParticleField(this);
    if (reducedMotion) {
        // The signal tells of changes, so the present setting is handed over once by hand.
        m_backdrop->setReducedMotion(reducedMotion->isReduced());
        connect(reducedMotion, &ReducedMotionMonitor::isReducedChanged, m_backdrop,
                &AudioReactiveParticleField::setReducedMotion);
    }
    // Every control lives in this one widget, which lets showEndEvent() switch them all off with a
    // single call.
    m_content = new QWidget(this);
    auto *stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // "Events" may be pressed while the console is being torn down: the action runs once.
    // The end-event sheet decides how the console closes while it is up, also
    // while its request is in flight.
    const auto back = [this] {
        // The keyboard shortcut belongs to the console and not to m_content, so disabling
        // m_content does not silence it; this check does.
        if (m_endSheet)
            return;
        // The exchange empties m_onDone before the call and keeps the callback in a temporary, so
        // it stays valid while it runs even if it deletes the console.
        if (m_onDone)
            std::exchange(m_onDone, nullptr)();
    };
    stack->addWidget(buildToolbar(back));

    m_banner = new CWPanel(0, CWColor::Name::marigoldWash, m_content);
    m_banner->setObjectName(QStringLiteral("errorBanner"));
    m_banner->setMinimumHeight(34);
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(18, 0, 18, 0);
    bannerRow->setSpacing(9);
    auto *warning = new CWSymbol(QStringLiteral("exclamationmark.triangle"), 12, CWColor::Name::marigold, m_banner);
    m_bannerText = new CWLabel({}, 11, QFont::Medium, CWColor::Name::marigold, m_banner);
    m_bannerText->setWordWrap(true);
    // Room for two wrapped lines: with a line spacing of 14 this gives 30 pixels, which still fits
    // the banner's minimum height of 34. A longer message cannot push the queue further down.
    m_bannerText->setMaximumHeight(QFontMetrics(m_bannerText->font()).lineSpacing() * 2 + 2);
    bannerRow->addWidget(warning);
    bannerRow->addWidget(m_bannerText, 1);
    auto *signInAgain = new CWButton(ButtonStyle::secondary, tr("Sign in again"), m_banner);
    signInAgain->setObjectName(QStringLiteral("signInAgainButton"));
    connect(signInAgain, &QAbstractButton::clicked, this, &ConsoleView::signInAgainRequested);
    m_signInAgain = signInAgain;
    bannerRow->addWidget(signInAgain);
    stack->addWidget(m_banner);

    auto *work = new QHBoxLayout;
    work->setSpacing(0);
    m_queue = new QueueView(viewModel(), audioEngine(), m_road->requestObserver(), m_content);
    work->addWidget(m_queue, 1);
    auto *rule = new CWPanel(0, CWColor::Name::lineSoft, m_content);
    rule->setFixedWidth(1);
    work->addWidget(rule);
    m_inspector = new AudioPlayerInspector(audioEngine(), m_content);
    m_inspector->setMinimumWidth(220);
    m_inspector->setMaximumWidth(360);
    work->addWidget(m_inspector);
    stack->addLayout(work, 1);

    connect(m_queue, &QueueView::selectedTrackChanged, this,
            [this] { m_inspector->setSelectedTrack(m_queue->selectedTrack()); });
    // The selection the queue already has was made before the connection above, so it is passed on
    // here.
    m_inspector->setSelectedTrack(m_queue->selectedTrack());

    connect(audioEngine(), &YouTubeAudioEngine::revealFileRequested, this,
            [](const QString &path) { FileManager::shared().showInFolder(path); });
    // Staleness and the time of the last success share one label, so both signals lead to the same
    // refresh.
    connect(viewModel(), &ConsoleViewModel::isStaleChanged, this, &ConsoleView::refreshSync);
    connect(viewModel(), &ConsoleViewModel::lastSuccessAtChanged, this, &ConsoleView::refreshSync);
    connect(viewModel(), &ConsoleViewModel::errorMessageChanged, this, &ConsoleView::refreshBanner);
    connect(audioEngine()->preview(), &AudioPreview::meterLevelsChanged, this, &ConsoleView::refreshBackdrop);
    connect(audioEngine()->preview(), &AudioPreview::isPlayingChanged, this, &ConsoleView::refreshBackdrop);
    // Whichever call heard it (this console, the home, the tray, another window).
    m_sessionEnded = SessionEndMonitor::shared()->hasEnded(m_session.baseURL);
    // Covers an end heard after the query above. Other services' ends arrive here too, hence the
    // comparison by origin. Once set, m_sessionEnded stays set for the life of this console.
    connect(SessionEndMonitor::shared(), &SessionEndMonitor::sessionEnded, this, [this](const QUrl &origin) {
        if (origin != SessionEndMonitor::originOf(m_session.baseURL))
            return;
        m_sessionEnded = true;
        refreshSync();
        refreshBanner();
    });
    // The connections above report later changes; these calls give the label, banner and ribbon
    // their first state, and hide the banner when there is no message.
    refreshSync();
    refreshBanner();
    refreshBackdrop();
}

// The child objects are deleted later, in the base class destructor, so m_road is still alive
// here.
ConsoleView::~ConsoleView()
{
    disappear();
}

// Fills in the members that fitToolbar() and refreshSync() use without a null check, so it has to
// run before either of them. `back` is copied into both of its connections and may outlive the
// caller's variable.
QWidget *ConsoleView::buildToolbar(const std::function<void()> &back)
{
    auto *bar = new CWPanel(0, CWColor::Name::base, m_content);
    bar->setFillOpacity(0.92);
    bar->setFixedHeight(70);
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(12);
    column->addLayout(row, 1);
    column->addWidget(new CWDivider(bar));

    auto *events =
        new CWButton(ButtonStyle::secondary, QStringLiteral("Events"), QStringLiteral("chevron.backward"), bar);
    events->setObjectName(QStringLiteral("events"));
    connect(events, &QAbstractButton::clicked, this, back);
    // Parented to the console, so it works wherever the focus is in the window and stays enabled
    // when m_content is not.
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), this);
    connect(shortcut, &QShortcut::activated, this, back);
    m_toolbarRow = row;
    row->addWidget(events);
    m_brand = new CWBrandMark(30, bar);
    row->addWidget(m_brand);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_name = new CWElidedLabel(1, bar);
    m_name->setObjectName(QStringLiteral("eventName"));
    m_name->setFont(CWFont::font(17, QFont::DemiBold));
    m_name->setMinimumWidth(40);
    // Ignored makes the layout disregard the width the text would like, so a long name cannot
    // widen the toolbar. The name takes what the other items leave, down to the 40 pixels set
    // above.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_name->setColor(CWColor::Name::ink);
    // A name from a link has not been through a record's decode.
    m_name->setFullText(m_session.eventName ? GuestText::name(*m_session.eventName) : QStringLiteral("Live event"));
    titles->addWidget(m_name);
    auto *status = new QHBoxLayout;
    status->setSpacing(7);
    m_sync = new CWLabel({}, bar->font(), CWColor::Name::faint, bar);
    m_code = new CWLabel({}, CWFont::font(12, QFont::Medium, CWFont::Design::monospaced), CWColor::Name::faint, bar);
    if (m_session.code)
        m_code->setText(QStringLiteral("Code ") + *m_session.code);
    m_code->setVisible(m_session.code.has_value());
    status->addWidget(m_sync);
    status->addWidget(m_code);
    status->addStretch();
    titles->addLayout(status);
    row->addLayout(titles, 1);
    // The row owns the spacer; the pointer is kept so that fitToolbar() can change its width.
    m_titlesGap = new QSpacerItem(12, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row->addItem(m_titlesGap);

    m_mode = new ModeToggleView(viewModel(), bar);
    m_mode->setFixedWidth(176);
    row->addWidget(m_mode);
    m_guests = new GuestCountView(viewModel(), bar);
    row->addWidget(m_guests);
    row->addWidget(new YouTubeBrowserButton(true, bar));
    auto *end = new CWButton(ButtonStyle::secondary, QStringLiteral("End event"), QStringLiteral("stop.circle"), bar);
    end->setObjectName(QStringLiteral("endEvent"));
    connect(end, &QAbstractButton::clicked, this, &ConsoleView::showEndEvent);
    row->addWidget(end);
    // The buttons keep their words; in a narrow window the event's name gives way.
    for (QWidget *whole :
         {static_cast<QWidget *>(events), static_cast<QWidget *>(m_guests), static_cast<QWidget *>(end)})
        whole->setSizePolicy(QSizePolicy::Fixed, whole->sizePolicy().verticalPolicy());
    return bar;
}

// Runs on every resize and sets both states in full, so crossing the limit in either direction
// needs no memory of the previous one. With the minimum width of 670, the tight form covers 670 to
// 859 pixels, and 860 is already roomy.
void ConsoleView::fitToolbar()
{
    // Narrower than this (a window tiled on half a screen), the toolbar leaves out the
    // brand mark and the guest code (printed on the event's cards) and draws its
    // controls closer, so the event's name and sync state still read.
    constexpr int kRoomyWidth = 860;
    const bool roomy = width() >= kRoomyWidth;
    m_brand->setVisible(roomy);
    // A session without a code keeps the label hidden at every width.
    m_code->setVisible(roomy && m_session.code.has_value());
    m_toolbarRow->setSpacing(roomy ? 12 : 8);
    m_titlesGap->changeSize(roomy ? 12 : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // changeSize() does not tell the layout about the new size; without this the row could go on
    // using its cached geometry.
    m_toolbarRow->invalidate();
}

ConsoleViewModel *ConsoleView::viewModel() const
{
    return m_road->viewModel();
}

YouTubeAudioEngine *ConsoleView::audioEngine() const
{
    return m_road->audioEngine();
}

ConsoleRequestObserver *ConsoleView::requestObserver() const
{
    return m_road->requestObserver();
}

// Null before the sheet is opened and again as soon as closeEndEvent() has run, even though the
// widget itself is deleted a little later.
EndEventView *ConsoleView::endEventSheet() const
{
    return m_endSheet.data();
}
QString ConsoleView::eventNameText() const
{
    return m_name->fullText();
}
QString ConsoleView::syncText() const
{
    return m_sync->text();
}
QString ConsoleView::codeText() const
{
    // Asks the session and not the label's visibility, so the code is returned even when a narrow
    // toolbar hides it.
    return m_session.code ? m_code->text() : QString();
}
QString ConsoleView::errorBannerText() const
{
    return m_bannerText->text();
}
bool ConsoleView::showsErrorBanner() const
{
    // isHidden() tells whether the banner itself was hidden. isVisible() would also be false
    // whenever the console is not on screen.
    return !m_banner->isHidden();
}

// The cases are tried in order of weight: an ended session hides staleness, and staleness hides
// the time of the last success. A console that synced once and then lost the service therefore
// reads "Signal lost", not an old time.
void ConsoleView::refreshSync()
{
    QString text;
    QString symbol;
    CWColor::Name color = CWColor::Name::faint;
    if (m_sessionEnded) {
        // The service answers; it only no longer knows the sign-in.
        text = tr("Session ended");
        symbol = QStringLiteral("person.crop.circle.fill");
        color = CWColor::Name::marigold;
    } else if (viewModel()->isStale()) {
        text = QStringLiteral("Signal lost");
        symbol = QStringLiteral("wifi.slash");
        color = CWColor::Name::marigold;
    } else if (const auto &at = viewModel()->lastSuccessAt()) {
        text = QStringLiteral("Synced ") + QLocale().toString(at->toLocalTime().time(), QLocale::ShortFormat);
        symbol = QStringLiteral("checkmark");
    } else {
        // No fetch has succeeded yet. The queue may already show a state loaded from the settings,
        // since loading one does not count as a success.
        text = QStringLiteral("Connecting");
        symbol = QStringLiteral("wifi");
    }
    m_sync->setText(text);
    m_sync->setProperty("symbol", symbol);
    m_sync->setColor(color);
}

// An ended session replaces whatever message the view model has, and is the one case that offers
// the button. Without a message the text is cleared as well as hidden, so errorBannerText() is
// empty then.
void ConsoleView::refreshBanner()
{
    std::optional<QString> message = viewModel()->errorMessage();
    if (m_sessionEnded)
        message = CratewiseError::sessionEnded().errorDescription();
    m_bannerText->setText(message.value_or(QString()));
    m_signInAgain->setVisible(m_sessionEnded);
    m_banner->setVisible(message.has_value());
}

void ConsoleView::refreshBackdrop()
{
    RibbonInputs inputs;
    const bool active = window() && window()->isActiveWindow();
    // In an inactive window the ribbon gets no levels, while isPlaying stays true: music playing
    // behind another window still gives an opacity of 0.28, without the movement of the meter.
    inputs.levels = active ? audioEngine()->preview()->meterLevels() : QList<double>();
    inputs.isPlaying = audioEngine()->preview()->isPlaying();
    inputs.baseOpacity = inputs.isPlaying ? 0.28 : 0.14;
    inputs.verticalPosition = 0.6;
    inputs.animatesWhenIdle = false;
    m_backdrop->setInputs(inputs);
}

// A show event comes with every showing, not just the first, so open() can be called again on a
// road that is already open.
void ConsoleView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_road->open();
}

// Reached from the owner and again from the destructor, so close() has to bear a second call.
void ConsoleView::disappear()
{
    m_road->close();
}

void ConsoleView::showEndEvent()
{
    if (m_endSheet)
        return;
    // A child of the console and not of m_content, because disabling m_content would disable the
    // sheet with it.
    m_sheetLayer = new SheetLayer(this);
    m_sheetLayer->setGeometry(rect());
    m_endSheet = new EndEventView(
        viewModel()->client(),
        [this] {
            // The sheet is closed first because m_onDone may do away with the console; no member
            // is touched after that call.
            closeEndEvent();
            if (m_onDone)
                std::exchange(m_onDone, nullptr)();
        },
        [this] { closeEndEvent(); }, m_sheetLayer);
    m_endSheet->adjustSize();
    // Centred in the console: a sheet 400 wide in a console 1000 wide starts at 300. resizeEvent()
    // repeats this sum.
    m_endSheet->move((width() - m_endSheet->width()) / 2, (height() - m_endSheet->height()) / 2);
    // The layer keeps the pointer away from the controls behind it; this keeps
    // the keyboard away too (focus, Tab, a control's own shortcuts).
    m_content->setEnabled(false);
    // A child added to a parent that is already visible starts hidden. Showing the layer shows the
    // sheet inside it too.
    m_sheetLayer->show();
    m_endSheet->setFocus();
}

void ConsoleView::closeEndEvent()
{
    if (!m_sheetLayer)
        return;
    m_sheetLayer->hide();
    // The sheet's own callbacks lead here, so its code may still be running; deleting it at once
    // would destroy it under that code.
    m_sheetLayer->deleteLater();
    m_sheetLayer = nullptr;
    // Cleared by hand, since the QPointer would become null only when the deferred deletion
    // happens. Until then the way back would stay blocked and a new sheet could not be opened.
    m_endSheet = nullptr;
    m_content->setEnabled(true);
}

void ConsoleView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), CWColor::of(CWColor::Name::base, this));
}

void ConsoleView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_backdrop->setGeometry(rect());
    // Done before m_content gets its new size, so the toolbar is laid out with the right spacing
    // and visible items.
    fitToolbar();
    m_content->setGeometry(rect());
    if (m_sheetLayer) {
        m_sheetLayer->setGeometry(rect());
        // m_endSheet is set and cleared together with m_sheetLayer, so the check above covers
        // both.
        m_endSheet->move((width() - m_endSheet->width()) / 2, (height() - m_endSheet->height()) / 2);
    }
}

void ConsoleView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Gaining or losing the active window changes which levels the ribbon gets, and no audio
    // signal need come at that moment.
    if (event->type() == QEvent::ActivationChange)
        refreshBackdrop();
}
