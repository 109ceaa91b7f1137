/*
 * Draws the desk board in a Qt window and lets an operator acknowledge an alert. A refresh takes
 * one snapshot from the window's CBoardSource, repaints the header and, when the read succeeded,
 * the three tables, and then keeps the snapshot in m_shown. Rows of the alert table are indexes
 * into m_shown.alerts, so the table and that copy have to change together; a failed read leaves
 * both as they were. Acknowledging opens a modal dialog that works on the same source, and a new
 * read follows when it closes.
 */
#include "BoardWindow.h"

#include <schema/PhoneTables.h>

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace board {

namespace schema = tolvane::schema;

namespace {

// A new alert calls again this often while any alert is open.
constexpr std::time_t kAttentionEveryS = 60;

QString Utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A moment as the desk reads it: the time alone today, else the date too.
QString When(std::time_t t, std::time_t now)
{
    // 0 stands for "not yet", as in the ackAt of an open alert, and gives a blank cell instead of
    // a date in 1970.
    if (t <= 0)
        return QString();
    const QDateTime at = QDateTime::fromSecsSinceEpoch(t);
    // Compares local calendar days, not elapsed time: at 00:05 a moment ten minutes earlier is
    // yesterday's and is shown with its date.
    if (at.date() == QDateTime::fromSecsSinceEpoch(now).date())
        return at.toString(QStringLiteral("HH:mm:ss"));
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// reserve2's "2026-05-06T14:30:00Z" as a moment; 0 when it is no such text.
std::time_t IsoMoment(const std::string& text)
{
    // The trailing Z makes Qt read the text as UTC; When() later shows the moment in local time.
    // The 0 for unreadable text becomes a blank cell there.
    QDateTime at = QDateTime::fromString(Utf8(text), Qt::ISODate);
    return at.isValid() ? at.toSecsSinceEpoch() : 0;
}

QColor StateColour(WakeupState state)
{
    // There is no default, so a compiler can warn when a new WakeupState has no colour here. Black
    // is left for a value outside the enum.
    switch (state) {
    case WakeupState::Queued: return QColor(0x75, 0x75, 0x75);
    case WakeupState::Sent: return QColor(0x15, 0x65, 0xc0);
    case WakeupState::Retrying: return QColor(0xef, 0x6c, 0x00);
    case WakeupState::Answered: return QColor(0x2e, 0x7d, 0x32);
    case WakeupState::NotAnswered: return QColor(0xc6, 0x28, 0x28);
    case WakeupState::Busy: return QColor(0xad, 0x14, 0x57);
    case WakeupState::Refused: return QColor(0x6a, 0x1b, 0x9a);
    case WakeupState::Overdue: return QColor(0xb7, 0x1c, 0x1c);
    }
    return QColor(Qt::black);
}

QTableWidget* NewTable(const QStringList& headers, QWidget* parent)
{
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Single selection is what lets UpdateAckButton and OnAcknowledge take the first selected row
    // as the one meant.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->setVisible(false);
    // Each column as wide as its texts; the last, the longest texts, takes the rest.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setWordWrap(false);
    return table;
}

// Puts a new item in the cell; the table owns it and deletes the one it replaces. Data and
// tooltips set on the old item go with it, so callers set them again after this call, and no
// tooltip is left over from an earlier refresh. An invalid colour, the default, keeps the table's
// own text colour.
void SetCell(QTableWidget* table, int nRow, int nColumn, const QString& text, const QColor& colour = QColor())
{
    auto* item = new QTableWidgetItem(text);
    if (colour.isValid())
        item->setForeground(colour);
    table->setItem(nRow, nColumn, item);
}

// The layout makes the box the parent of content and extra, whatever parent they were created
// with. The box itself has no parent until the caller adds it to a splitter, which then owns it.
QGroupBox* Framed(const QString& title, QWidget* content, QWidget* extra = nullptr)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(content);
    if (extra)
        layout->addWidget(extra, 0, Qt::AlignRight);
    return box;
}

}  // namespace

// The alert is read only during construction: its number is copied and its text goes into the
// label. The caller's AlertInfo may therefore vanish while the dialog is open, but the source is
// held by reference and must outlive it.
CAckDialog::CAckDialog(CBoardSource& source, const AlertInfo& alert, std::function<std::time_t()> clock,
                       QWidget* parent)
    : QDialog(parent), m_source(source), m_nAlertNo(alert.nAlertNo), m_clock(std::move(clock))
{
    setWindowTitle(tr("Acknowledge alert"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* what = new QLabel(Utf8(alert.text), this);
    what->setWordWrap(true);
    layout->addWidget(what);
    auto* form = new QFormLayout;
    m_pOperator = new QLineEdit(this);
    m_pOperator->setObjectName(QStringLiteral("operator"));
    m_pPassword = new QLineEdit(this);
    m_pPassword->setObjectName(QStringLiteral("password"));
    m_pPassword->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Operator:"), m_pOperator);
    form->addRow(tr("Pass word:"), m_pPassword);
    layout->addLayout(form);
    m_pMessage = new QLabel(this);
    m_pMessage->setObjectName(QStringLiteral("message"));
    m_pMessage->setStyleSheet(QStringLiteral("color: #c62828"));
    layout->addWidget(m_pMessage);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Acknowledge"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAckDialog::OnConfirm);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CAckDialog::OnConfirm()
{
    // The pass word lives in the wiping holder only until the check; the
    // field is emptied whatever the outcome.
    CSecretString password;
    {
        QByteArray typed = m_pPassword->text().toUtf8();
        password = CSecretString(typed.constData(), static_cast<size_t>(typed.size()));
        typed.fill('\0');
    }
    m_pPassword->clear();
    const QByteArray strOperator = m_pOperator->text().toUtf8();
    std::string strError;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Runs on the GUI thread, so the window does not respond until the database has answered;
    // hence the wait cursor around it.
    m_result = m_source.Acknowledge(m_nAlertNo, strOperator.toStdString(), password, m_clock(), strError);
    QApplication::restoreOverrideCursor();
    switch (m_result) {
    case CBoardSource::ackDone:
    // An alert that someone else acknowledged first needs nothing more, so the dialog closes as if
    // it had succeeded, and the refresh in OnAcknowledge shows whose name was recorded.
    case CBoardSource::ackAlreadyDone: accept(); return;
    case CBoardSource::ackRefused:
        m_pMessage->setText(tr("Operator or pass word not correct; nothing was recorded."));
        break;
    case CBoardSource::ackFailed:
        m_pMessage->setText(tr("The database could not record it: %1").arg(Utf8(strError)));
        break;
    }
    // Reached only when nothing was recorded. The dialog stays open with the operator's name kept,
    // and the cursor goes to the emptied pass word field for another try.
    m_pPassword->setFocus();
}

// Builds the widgets first, then the connections, then the timer. With nRefreshMs of 0 or less
// there is no timer and no first read: the board stays empty until Refresh is called.
CBoardWindow::CBoardWindow(std::string strConnect, int nOverdueMin, int nRefreshMs, QWidget* parent)
    : QWidget(parent), m_source(std::move(strConnect), nOverdueMin), m_clock([] { return std::time(nullptr); })
{
    setWindowTitle(tr("Desk board"));
    auto* layout = new QVBoxLayout(this);
    m_pHeader = new QLabel(this);
    m_pHeader->setObjectName(QStringLiteral("header"));
    m_pHeader->setWordWrap(true);
    // Link names, peers and driver error texts go into the header; as plain text, a "<" in one of
    // them is shown and not taken for markup.
    m_pHeader->setTextFormat(Qt::PlainText);
    m_pHeader->setMargin(8);
    // Without this the label would not paint the palette's Window colour, and the red or green set
    // by ShowHeader would not be seen.
    m_pHeader->setAutoFillBackground(true);
    layout->addWidget(m_pHeader);

    m_pAlerts = NewTable(
        {tr("Raised"), tr("Alert"), tr("Extension"), tr("Acknowledged by"), tr("At"), tr("What happened")}, this);
    m_pAlerts->setObjectName(QStringLiteral("alerts"));
    m_pAck = new QPushButton(tr("Acknowledge..."), this);
    m_pAck->setObjectName(QStringLiteral("acknowledge"));
    m_pWakeups = NewTable({tr("Extension"), tr("Room"), tr("Wakeup time"), tr("State")}, this);
    m_pWakeups->setObjectName(QStringLiteral("wakeups"));
    m_pCommands = NewTable(
        {tr("Time"), tr("Extension"), tr("Command"), tr("New value"), tr("Operator"), tr("State"), tr("Reason")}, this);
    m_pCommands->setObjectName(QStringLiteral("commands"));

    auto* lower = new QSplitter(Qt::Horizontal, this);
    lower->addWidget(Framed(tr("Today's wakeups"), m_pWakeups));
    lower->addWidget(Framed(tr("Last commands"), m_pCommands));
    lower->setStretchFactor(0, 2);
    lower->setStretchFactor(1, 3);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(Framed(tr("Alerts"), m_pAlerts, m_pAck));
    split->addWidget(lower);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    layout->addWidget(split, 1);
    resize(1100, 720);

    connect(m_pAck, &QPushButton::clicked, this, &CBoardWindow::OnAcknowledge);
    connect(m_pAlerts, &QTableWidget::itemSelectionChanged, this, &CBoardWindow::UpdateAckButton);
    // The signal carries a row and a column that are not needed: OnAcknowledge goes by the
    // selection, which the double click has already set.
    connect(m_pAlerts, &QTableWidget::cellDoubleClicked, this, [this] { OnAcknowledge(); });
    // Nothing is selected yet, so this starts the button disabled.
    UpdateAckButton();

    if (nRefreshMs > 0) {
        m_pTimer = new QTimer(this);
        connect(m_pTimer, &QTimer::timeout, this, &CBoardWindow::Refresh);
        m_pTimer->start(nRefreshMs);
        // The first read waits for the event loop, so the constructor does not block on the
        // database, and the board need not stay empty for a whole timer period.
        QTimer::singleShot(0, this, &CBoardWindow::Refresh);
    }
}

CBoardWindow::~CBoardWindow() = default;

QString CBoardWindow::WakeupStateText(WakeupState state)
{
    switch (state) {
    case WakeupState::Queued: return tr("queued");
    case WakeupState::Sent: return tr("sent");
    case WakeupState::Retrying: return tr("retrying");
    case WakeupState::Answered: return tr("answered");
    case WakeupState::NotAnswered: return tr("not answered");
    case WakeupState::Busy: return tr("busy");
    case WakeupState::Refused: return tr("refused");
    case WakeupState::Overdue: return tr("overdue");
    }
    return QString();
}

// A kind not listed here is shown as the database spells it, so a new kind still appears on the
// board, untranslated.
QString CBoardWindow::AlertKindText(const std::string& kind)
{
    if (kind == schema::phoneAlert::kWakeupNotAnswered)
        return tr("wakeup not answered");
    if (kind == schema::phoneAlert::kWakeupBusy)
        return tr("wakeup: line busy");
    if (kind == schema::phoneAlert::kWakeupOverdue)
        return tr("wakeup overdue");
    if (kind == schema::phoneAlert::kRowFailed)
        return tr("command failed");
    if (kind == schema::phoneAlert::kLinkDown)
        return tr("link down");
    if (kind == schema::phoneAlert::kLinkBack)
        return tr("link back");
    return Utf8(kind);
}

// A number not listed is shown as it is, so a row with an unknown command still has a readable
// cell.
QString CBoardWindow::CommandName(int nCommand)
{
    switch (nCommand) {
    case schema::kCheck: return tr("check-in");
    case schema::kGrade: return tr("call grade");
    case schema::kDnd: return tr("do not disturb");
    case schema::kMessageLamp: return tr("message lamp");
    case schema::kWakeup: return tr("wakeup");
    case schema::kKeyword: return tr("room phone password");
    case schema::kChangeRoom: return tr("room move");
    case schema::kInformation: return tr("information");
    case schema::kRoomStatus: return tr("room status");
    default: return tr("command %1").arg(nCommand);
    }
}

QString CBoardWindow::ProcessText(int nProcess)
{
    switch (nProcess) {
    case schema::kQueued: return tr("queued");
    case schema::kSent: return tr("sent");
    case schema::kConfirmed: return tr("confirmed");
    case schema::kFailed: return tr("failed");
    default: return tr("state %1").arg(nProcess);
    }
}

// Whole units, rounded down: 59 gives 59 s, 3599 gives 59 min and 7199 gives 1 h. The age shown is
// thus not more than the true one, which suits nOldestAgeS, itself a lower bound.
QString CBoardWindow::AgeText(long nSeconds)
{
    if (nSeconds < 60)
        return tr("%n s", nullptr, static_cast<int>(nSeconds));
    if (nSeconds < 3600)
        return tr("%n min", nullptr, static_cast<int>(nSeconds / 60));
    return tr("%n h", nullptr, static_cast<int>(nSeconds / 3600));
}

void CBoardWindow::Refresh()
{
    // One moment serves the whole refresh: the source, the choice between time and date in the
    // cells, and the interval between calls for attention.
    const std::time_t now = m_clock();
    Snapshot s = m_source.Refresh(now);
    ShowHeader(s);
    if (s.problem.empty()) {
        ShowAlerts(s);
        ShowWakeups(s);
        ShowCommands(s);
        long nNewest = 0;
        bool bOpen = false;
        for (const AlertInfo& alert : s.alerts) {
            // Acknowledged alerts count neither as new nor as a reason to call again.
            if (alert.IsOpen()) {
                bOpen = true;
                nNewest = std::max(nNewest, alert.nAlertNo);
            }
        }
        const bool bNew = nNewest > m_nNewestAlert;
        // The mark only rises. If alert 9 is acknowledged while 7 is still open, nNewest falls to
        // 7, and 7 > 9 is false, so the old alert does not pass for a new one; alert 10 would.
        m_nNewestAlert = std::max(m_nNewestAlert, nNewest);
        // Either reason restarts the interval: after a call at second 100 and a new alert at 130,
        // the next repeat comes with the first refresh at 190 or later.
        if (bNew || (bOpen && now - m_lastAttention >= kAttentionEveryS)) {
            m_lastAttention = now;
            CallAttention();
        }
        // Comes last because the move empties s, which the Show methods and the loop above still
        // read.
        m_shown = std::move(s);
    } else {
        // What was read last stays in view under the red header.
        m_shown.problem = s.problem;
        m_shown.redReasons = s.redReasons;
        m_shown.at = s.at;
    }
    // Has to follow the change of m_shown, since the button is judged by that copy. It also
    // disables the button after a failed read and enables it again after a good one.
    UpdateAckButton();
}

// Text and colour are decided apart: the lines come from the links and the queue, the colour from
// redReasons. A row waiting too long turns the header red while its line merely states the count
// and the age.
void CBoardWindow::ShowHeader(const Snapshot& s)
{
    QStringList lines;
    if (!s.problem.empty()) {
        lines << tr("Database unavailable: %1. Trying again.").arg(Utf8(s.problem));
    } else {
        if (s.links.empty())
            lines << tr("No controller is running.");
        for (const LinkInfo& link : s.links) {
            QString line;
            // Tested before the state, because a controller that is gone leaves its last state
            // behind: a link still marked as up would otherwise be reported as up.
            if (link.bStale)
                line = tr("%1: no heartbeat since %2").arg(Utf8(link.name), When(link.heartbeat, s.at));
            else if (link.state == schema::phoneLink::kUp)
                line = tr("%1: link up since %2 with %3").arg(Utf8(link.name), When(link.since, s.at), Utf8(link.peer));
            else if (link.state == schema::phoneLink::kStarting)
                line = tr("%1: starting since %2").arg(Utf8(link.name), When(link.since, s.at));
            else
                line = tr("%1: link down since %2").arg(Utf8(link.name), When(link.since, s.at));
            // An error kept from before the link came up is left out, as it no longer explains
            // anything.
            if (link.state != schema::phoneLink::kUp && !link.lastError.empty())
                line += QStringLiteral(" (") + Utf8(link.lastError) + QStringLiteral(")");
            lines << line;
        }
        if (s.queue.nWaiting == 0)
            lines << tr("Queue: no row waiting.");
        else
            lines << tr("Queue: %n row(s) waiting, the oldest for %1.", nullptr, static_cast<int>(s.queue.nWaiting))
                         .arg(AgeText(s.queue.nOldestAgeS));
    }
    m_pHeader->setText(lines.join(QLatin1Char('\n')));
    QPalette palette = m_pHeader->palette();
    palette.setColor(QPalette::Window, s.IsRed() ? QColor(0xc6, 0x28, 0x28) : QColor(0x2e, 0x7d, 0x32));
    palette.setColor(QPalette::WindowText, Qt::white);
    m_pHeader->setPalette(palette);
    // The same flag as a property, so that it can be read without comparing colours.
    m_pHeader->setProperty("red", s.IsRed());
}

void CBoardWindow::ShowAlerts(const Snapshot& s)
{
    // The selection follows its alert across refreshes.
    long nSelected = 0;
    // The current item can outlast a cleared selection, so both are checked. With nothing selected
    // nSelected stays 0.
    if (auto* item = m_pAlerts->currentItem(); item && m_pAlerts->selectionModel()->hasSelection())
        nSelected = m_pAlerts->item(item->row(), 0)->data(Qt::UserRole).toLongLong();
    // Keeps itemSelectionChanged from reaching UpdateAckButton while the table already has the new
    // rows and m_shown still the old ones. Refresh calls it once both agree.
    QSignalBlocker block(m_pAlerts);
    m_pAlerts->setRowCount(static_cast<int>(s.alerts.size()));
    int nRow = 0, nSelectRow = -1;
    for (const AlertInfo& alert : s.alerts) {
        const QColor colour = alert.IsOpen() ? QColor(0xc6, 0x28, 0x28) : QColor(0x75, 0x75, 0x75);
        SetCell(m_pAlerts, nRow, 0, When(alert.raisedAt, s.at), colour);
        // The alert's number travels with the row's first cell; the next refresh reads it there to
        // find the selected alert again, whatever row it has moved to.
        m_pAlerts->item(nRow, 0)->setData(Qt::UserRole, static_cast<qlonglong>(alert.nAlertNo));
        SetCell(m_pAlerts, nRow, 1, AlertKindText(alert.kind), colour);
        SetCell(m_pAlerts, nRow, 2, Utf8(alert.maincode), colour);
        SetCell(m_pAlerts, nRow, 3, Utf8(alert.ackOperator));
        SetCell(m_pAlerts, nRow, 4, When(alert.ackAt, s.at));
        SetCell(m_pAlerts, nRow, 5, Utf8(alert.text), colour);
        m_pAlerts->item(nRow, 5)->setToolTip(Utf8(alert.text));
        if (alert.nAlertNo == nSelected)
            nSelectRow = nRow;
        ++nRow;
    }
    if (nSelectRow >= 0)
        m_pAlerts->selectRow(nSelectRow);
    else
        m_pAlerts->clearSelection();
}

void CBoardWindow::ShowWakeups(const Snapshot& s)
{
    m_pWakeups->setRowCount(static_cast<int>(s.wakeups.size()));
    int nRow = 0;
    for (const WakeupInfo& w : s.wakeups) {
        const QColor colour = StateColour(w.state);
        SetCell(m_pWakeups, nRow, 0, Utf8(w.maincode));
        SetCell(m_pWakeups, nRow, 1, Utf8(w.room));
        SetCell(m_pWakeups, nRow, 2, QDateTime::fromSecsSinceEpoch(w.at).toString(QStringLiteral("HH:mm")));
        SetCell(m_pWakeups, nRow, 3, WakeupStateText(w.state), colour);
        // The state as a number, which does not depend on the translated text in the cell.
        m_pWakeups->item(nRow, 3)->setData(Qt::UserRole, static_cast<int>(w.state));
        if (!w.reason.empty())
            m_pWakeups->item(nRow, 3)->setToolTip(Utf8(w.reason));
        ++nRow;
    }
}

void CBoardWindow::ShowCommands(const Snapshot& s)
{
    m_pCommands->setRowCount(static_cast<int>(s.commands.size()));
    int nRow = 0;
    for (const CommandRow& c : s.commands) {
        QString value;
        const schema::CommandInfo* pInfo = schema::FindCommand(c.nCommand);
        // Must stay the first test: further down, the row's own comment or status would be shown.
        // The fixed four dots do not give away the length either.
        if (c.nCommand == schema::kKeyword)
            value = QStringLiteral("\u2022\u2022\u2022\u2022");  // a room phone password is never shown
        else if (pInfo && pInfo->bTextArgument)
            value = Utf8(c.comment);
        else
            value = QString::number(c.nNewStatus);
        const QColor colour = c.nProcess == schema::kFailed ? QColor(0xc6, 0x28, 0x28) : QColor();
        SetCell(m_pCommands, nRow, 0, When(IsoMoment(c.stamp), s.at));
        SetCell(m_pCommands, nRow, 1, Utf8(c.maincode));
        SetCell(m_pCommands, nRow, 2, CommandName(c.nCommand));
        SetCell(m_pCommands, nRow, 3, value);
        SetCell(m_pCommands, nRow, 4, Utf8(c.operatorName));
        SetCell(m_pCommands, nRow, 5, ProcessText(c.nProcess), colour);
        SetCell(m_pCommands, nRow, 6, Utf8(c.reason), colour);
        ++nRow;
    }
}

void CBoardWindow::CallAttention()
{
    ++m_nAttention;
    // raise() and activateWindow() do not bring back a minimized window, so it is restored first.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // A window system may refuse to hand over the focus; the taskbar alert and the beep still
    // reach the desk then.
    QApplication::alert(this);
    QApplication::beep();
    emit attentionRequested();
}

void CBoardWindow::UpdateAckButton()
{
    bool bOpen = false;
    const auto selected = m_pAlerts->selectionModel()->selectedRows();
    if (!selected.isEmpty()) {
        const int nRow = selected.first().row();
        // The row is checked against m_shown before it is used as an index. An acknowledged alert
        // leaves the button disabled, as does a board whose last read failed.
        bOpen = nRow < static_cast<int>(m_shown.alerts.size()) && m_shown.alerts[static_cast<size_t>(nRow)].IsOpen();
    }
    m_pAck->setEnabled(bOpen && m_shown.problem.empty());
}

void CBoardWindow::OnAcknowledge()
{
    const auto selected = m_pAlerts->selectionModel()->selectedRows();
    // The dialog runs its own event loop, so this method could be entered again while one is open;
    // the pointer prevents a second dialog.
    if (selected.isEmpty() || m_pAckDialog)
        return;
    const int nRow = selected.first().row();
    // Checked here as well as in UpdateAckButton, because a double click arrives without passing
    // the button.
    if (nRow >= static_cast<int>(m_shown.alerts.size()) || !m_shown.alerts[static_cast<size_t>(nRow)].IsOpen())
        return;
    // A refresh during exec() can replace m_shown, so neither nRow nor the alert may be used after
    // it; the dialog has taken what it needs by then.
    CAckDialog dialog(m_source, m_shown.alerts[static_cast<size_t>(nRow)], m_clock, this);
    m_pAckDialog = &dialog;
    // The board goes on refreshing behind the dialog, but calls no
    // attention to an alert the operator is acknowledging.
    dialog.exec();
    m_pAckDialog = nullptr;
    // Shows the outcome at once instead of at the next tick; it runs after a cancel too.
    Refresh();
}

}  // namespace board
