// A stop signal while the main window holds a direct line: every loop returns and the
// window closes the ordinary way, which leaves the line open to others (exclusive mode
// cleared, lock released).
#include <signal.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "core/support/LineState.h"
#include "link/Comportfunctions.h"
#include "shell/Main.h"
#include "shell/StopSignals.h"
#include "sim/Qrtsim.h"

using namespace zul;

namespace {

constexpr int kPort = 100;

}  // namespace

class StopSignalTest : public QObject {
    Q_OBJECT
private slots:
    void closesTheWindowAndFreesTheLine_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void closesTheWindowAndFreesTheLine() {
        QFETCH(int, signal);
        sim::Qrtsim controller;
        QVERIFY(controller.StartPty());
        const std::string device = controller.ptyDevice();
        SetPortDevicePath(kPort, device);
        QTemporaryDir home;
        StopSignals stops;
        TFormMain window(home.path().toStdString() + "/");
        window.TimerStart()->stop();  // no start sequence: the line is opened here
        Qrtbox& box = *window.qrtbox();
        box.linkKind = kLinkDirect;
        box.portNumber = kPort;
        box.baudRate = 38400;
        box.openPerExchange = 0;
        QVERIFY(box.OpenPort());
        QCOMPARE(test::ExclusiveMode(device), 1);
        // The engine's part (the exchange under way ends, no other begins) has its own
        // test; here the window's: every loop returns and the ordinary closing runs.
        QTimer::singleShot(0, &window, [signal] { ::raise(signal); });
        QTimer::singleShot(60000, &window, [] { QCoreApplication::exit(-1); });  // a hang fails
        window.show();
        QCOMPARE(RunMainWindow(window), 128 + signal);
        QVERIFY(!window.isVisible());
        QVERIFY(!window.qrtbox());  // the closing steps ran
        QCOMPARE(test::ExclusiveMode(device), 0);
        SetPortDevicePath(kPort, "");
    }
};

QTEST_MAIN(StopSignalTest)
#include "stop_signal_test.moc"
