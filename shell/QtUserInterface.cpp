/*
 * Carries the core's user-interface calls over to Qt. Message boxes parent on the main window only
 * while it is enabled, and progress goes to whatever bar is set. The busy cursor and event
 * processing both count nesting. While the core pumps events inside an exchange,
 * ExchangeInputGuard is installed application-wide on the outermost call and removed when that
 * call returns. Esc presses and the stop request come from the EscHook counters. RequestEnd
 * overrides both: once it is called, every stop check and Esc check reports true.
 */
#include "shell/QtUserInterface.h"

#include <QApplication>

#include <algorithm>

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QKeyEvent>
#include <QProgressBar>
#include <QWidget>

#include "shell/EscHook.h"
#include "shell/MessageBox.h"

namespace zul {

// An application-wide event filter that exists only during ProcessEvents. It swallows the user's
// keys, shortcuts, mouse buttons and context menus. Esc still passes, and so do input to windows
// marked with kKeepsInputDuringExchange and input to a modal window opened after the pumping
// began.
class ExchangeInputGuard : public QObject {
public:
    QPointer<QWidget> modalAtStart;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Esc always passes through, so that the Esc hook can count it and a waiting read can
            // stop.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) return false;
            break;
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::ContextMenu:
            break;
        // Paint, timer, resize and every other event type pass untouched, so windows keep
        // repainting.
        default:
            return false;
        }
        // Events to Qt's native windows go on to their widgets, which are judged here.
        if (watched->isWindowType()) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* top = widget ? widget->window() : QApplication::activeWindow();  // shortcuts go to actions
        // A shortcut with no active window has nowhere to be judged, so it is swallowed.
        if (!top) return true;
        if (top->property(kKeepsInputDuringExchange).toBool()) return false;
        QWidget* modal = QApplication::activeModalWidget();
        // True means swallowed. Input passes only when its window is the current modal widget and
        // that modal was not already up when pumping began. For example, a question box the core
        // opens mid-exchange gets its clicks. The main window, or a dialog that was modal before
        // the exchange, gets none.
        return !(modal && modal != modalAtStart && top == modal);
    }
};

QtUserInterface::QtUserInterface(QWidget* window, EscHook* hook)
    : window_(window), hook_(hook), guard_(new ExchangeInputGuard) {}

QtUserInterface::~QtUserInterface() { delete guard_; }

bool QtUserInterface::ShowMessageBox(int kind, const std::string& line1, const std::string& line2) {
    // During a wait the main window is disabled, so the box opens without a parent and is not tied
    // to a window that cannot take input.
    QWidget* parent = window_ && window_->isEnabled() ? window_.data() : nullptr;
    answerFlag = zul::ShowMessageBox(kind, QString::fromStdString(line1), QString::fromStdString(line2),
                                     parent);
    return answerFlag;
}

void QtUserInterface::ProcessEvents() {
    // Only the outermost call installs the filter and snapshots the modal widget. Nested calls
    // reuse it, and the filter goes away when depth_ returns to 0.
    if (depth_++ == 0 && qApp) {
        guard_->modalAtStart = QApplication::activeModalWidget();
        qApp->installEventFilter(guard_);
    }
    QCoreApplication::processEvents();
    if (--depth_ == 0 && qApp) qApp->removeEventFilter(guard_);
}

// After RequestEnd this is true even without a hook, so every read loop stops as if Esc were
// pressed.
bool QtUserInterface::StopRequested() const { return end_ || (hook_ && hook_->stopRequest); }

void QtUserInterface::ClearStopRequest() {
    if (hook_) hook_->stopRequest = false;
}

// Consumes one counted Esc press per call. After RequestEnd it reports a press every time without
// consuming any.
bool QtUserInterface::TakeEscPress() {
    if (end_) return true;
    if (!hook_ || hook_->escPresses <= 0) return false;
    --hook_->escPresses;
    return true;
}

void QtUserInterface::SetProgress(int value, int max) {
    if (!progress_) return;
    // With no known maximum, the bar shows empty on a 0..1 range. Qt treats a 0..0 range as a busy
    // indicator instead.
    if (max <= 0) {
        progress_->setRange(0, 1);
        progress_->setValue(0);
    } else {
        progress_->setRange(0, max);
        // Out-of-range values are pinned: 120 of 100 shows full, and -5 shows empty.
        progress_->setValue(std::clamp(value, 0, max));
    }
}

// Without a bar it returns at once. Otherwise it shows a full bar for `ms` milliseconds, pumping
// through ProcessEvents about every 10 ms, so the input guard stays active throughout.
void QtUserInterface::HoldFullProgress(int max, int ms) {
    if (!progress_) return;
    SetProgress(max, max);
    // Shown, not slept through: the windows keep repainting meanwhile.
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < ms) {
        ProcessEvents();
        QThread::msleep(10);
    }
}

void QtUserInterface::SetBusyCursor(bool busy) {
    // Nested requests: the cursor comes back when the outermost one ends.
    if (busy) {
        if (busy_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (busy_ > 0 && --busy_ == 0) {
        QApplication::restoreOverrideCursor();
    }
}

namespace {

// Qt's own dialog (the same on every desktop, and drivable in tests); it leaves
// the question about replacing a file to the caller.
bool RunFileDialog(QWidget* parent, const std::string& title, const QString& folder, const std::string& filter,
                   bool save, const QString& proposed, std::string& path) {
    QFileDialog d(parent, QString::fromStdString(title), folder);
    d.setObjectName("FileDialog");
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setOption(QFileDialog::DontConfirmOverwrite);
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    d.setNameFilter(QString::fromStdString(filter));
    if (!proposed.isEmpty()) d.selectFile(proposed);
    // On cancel, or when nothing is selected, `path` is left as it was.
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return false;
    // The chosen name is converted to the local 8-bit file-name encoding, the inverse of the
    // decodeName calls used by the callers.
    path = QFile::encodeName(d.selectedFiles().first()).toStdString();
    return true;
}

}  // namespace

bool QtUserInterface::ChooseOpenFile(const std::string& title, const std::string& folder,
                                     const std::string& filter, std::string& path) {
    return RunFileDialog(window_, title, QFile::decodeName(folder.c_str()), filter, false, {}, path);
}

bool QtUserInterface::ChooseSaveFile(const std::string& title, const std::string& filter, std::string& path) {
    // The incoming path is the proposal: its directory becomes the starting folder and its file
    // name is preselected. The answer overwrites `path` only on acceptance.
    const QFileInfo proposed(QFile::decodeName(path.c_str()));
    return RunFileDialog(window_, title, proposed.absolutePath(), filter, true, proposed.fileName(), path);
}

}  // namespace zul
