#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "Models/AccountModels.h"

class CWButton;
class CWField;
class NewSessionPreviewStage;
class PlacementChoiceRow;
class QLabel;
class QVBoxLayout;
class TableCardView;
class QWidget;

// The sheet in which the DJ creates an event: its name, where the guest code
// goes, and a live preview of the printed card. A successful create is handed
// to `onCreated`; the sheet never closes itself after one (its presenter does).
//
// Owner: the events home. Thread: GUI thread. Cancellation: a create in flight
// is not cancelled; a success calls `onCreated` even when the sheet has been
// closed meanwhile, so `onCreated` must not rely on the sheet.
class NewSessionView final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NewSessionView)

public:
    static constexpr int kWidth = 790;
    static constexpr int kHeight = 610;

    NewSessionView(QUrl baseURL, QString avatarSeed, std::function<void(const CreateSessionResult &)> onCreated,
                   QWidget *parent = nullptr);
    ~NewSessionView() override;

    QString eventName() const;
    void setEventName(const QString &name);
    QrMode qrMode() const { return m_qrMode; }
    void setQrMode(QrMode mode);
    bool isCreating() const { return m_isCreating; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    // Under reduced motion a new placement shows at once; otherwise the selection
    // look and the preview card change together on the stage curve.
    bool reducedMotion() const { return m_reducedMotion; }
    void setReducedMotion(bool reduced);
    bool isAnimatingPlacement() const;

    // The preview card's inputs.
    QString previewName() const;
    QString previewCardLabel() const;
    QUrl previewURL() const;
    TableCardView *previewCard() const { return m_card; }

    // Creates the event with the trimmed name; does nothing while a create runs
    // or when the name is blank.
    void create();

private:
    QCoro::Task<> createTask(QUrl baseURL, QString name, QrMode mode);
    void updateCreateButton();
    void updatePreview();
    void setError(std::optional<QString> message);

    QUrl m_baseURL;
    QString m_avatarSeed;
    std::function<void(const CreateSessionResult &)> m_onCreated;
    QrMode m_qrMode = QrMode::perTable;
    bool m_isCreating = false;
    bool m_reducedMotion = false;
    std::optional<QString> m_errorMessage;

    CWField *m_name;
    PlacementChoiceRow *m_perTableRow;
    PlacementChoiceRow *m_singleRow;
    QLabel *m_previewSymbol;
    NewSessionPreviewStage *m_stage;
    QVBoxLayout *m_stageLayout;
    TableCardView *m_card = nullptr;
    QWidget *m_errorRow;
    QLabel *m_errorText;
    CWButton *m_createButton;
};
