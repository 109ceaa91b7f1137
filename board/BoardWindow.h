// CBoardWindow: the desk board. A header with each controller's link and
// the queue (red when something needs a person), the alerts (open ones
// first) with their acknowledgement, today's wakeups and the last commands,
// refreshed every 2 s.
//
// A new alert raises and flashes the window and beeps, and so again each
// minute while any alert is open.
#pragma once

#include "BoardSource.h"

#include <QDialog>
#include <QWidget>

#include <ctime>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace board {

// Asks for the operator and pass word that acknowledge an alert; a refusal
// is shown in the dialog, which stays open for another try.
class CAckDialog : public QDialog {
    Q_OBJECT
public:
    CAckDialog(CBoardSource& source, const AlertInfo& alert, std::function<std::time_t()> clock, QWidget* parent);

    // What the last try ended with.
    CBoardSource::AckResult Result() const { return m_result; }
    QLineEdit* OperatorEdit() const { return m_pOperator; }
    QLineEdit* PasswordEdit() const { return m_pPassword; }
    QLabel* MessageLabel() const { return m_pMessage; }

private:
    void OnConfirm();

    CBoardSource& m_source;
    long m_nAlertNo;
    std::function<std::time_t()> m_clock;
    QLineEdit* m_pOperator;
    QLineEdit* m_pPassword;
    QLabel* m_pMessage;
    CBoardSource::AckResult m_result = CBoardSource::ackRefused;
};

class CBoardWindow : public QWidget {
    Q_OBJECT
public:
    // nRefreshMs 0: no timer (the tests refresh by hand).
    CBoardWindow(std::string strConnect, int nOverdueMin, int nRefreshMs = 2000, QWidget* parent = nullptr);
    ~CBoardWindow() override;

    // The clock the board reads (UTC seconds); tests move it.
    void SetClock(std::function<std::time_t()> clock) { m_clock = std::move(clock); }
    // Reads the database and shows it.
    void Refresh();
    const Snapshot& Shown() const { return m_shown; }

    // How often the board has called for attention (raise, flash, beep).
    int AttentionCount() const { return m_nAttention; }

    QLabel* Header() const { return m_pHeader; }
    QTableWidget* Alerts() const { return m_pAlerts; }
    QTableWidget* Wakeups() const { return m_pWakeups; }
    QTableWidget* Commands() const { return m_pCommands; }
    QPushButton* AckButton() const { return m_pAck; }
    // The acknowledgement dialog while it is open, else null.
    CAckDialog* AckDialog() const { return m_pAckDialog; }

    // The texts of the states and kinds, as the board shows them.
    static QString WakeupStateText(WakeupState state);
    static QString AlertKindText(const std::string& kind);
    static QString CommandName(int nCommand);
    static QString ProcessText(int nProcess);
    // An age in seconds, minutes or hours.
    static QString AgeText(long nSeconds);

signals:
    void attentionRequested();

private:
    void OnAcknowledge();
    void ShowHeader(const Snapshot& s);
    void ShowAlerts(const Snapshot& s);
    void ShowWakeups(const Snapshot& s);
    void ShowCommands(const Snapshot& s);
    void CallAttention();
    void UpdateAckButton();

    CBoardSource m_source;
    std::function<std::time_t()> m_clock;
    Snapshot m_shown;
    QLabel* m_pHeader;
    QTableWidget* m_pAlerts;
    QTableWidget* m_pWakeups;
    QTableWidget* m_pCommands;
    QPushButton* m_pAck;
    QTimer* m_pTimer = nullptr;
    CAckDialog* m_pAckDialog = nullptr;
    long m_nNewestAlert = 0;  // the newest alert already called attention for
    std::time_t m_lastAttention = 0;
    int m_nAttention = 0;
};

}  // namespace board
