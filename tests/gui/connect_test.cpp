// The connection dialog driven offscreen: kinds, subscriber panel, the checks of
// "Связаться", and links set up to the simulated controller over a
// pseudo-terminal (direct line, telephone line) and over loopback TCP (Ethernet).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>  // QtUserInterface.h keeps a QPointer to one
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "support/ModalHelper.h"
#include "core/support/Loopback.h"

#include "editors/Abonent.h"
#include "editors/Abonents_list.h"
#include "link/Comportfunctions.h"
#include "link/Conn_par.h"
#include "link/Connect.h"
#include "link/Qrtbox.h"
#include "link/Rd_wr_ini.h"
#include "link/SubscriberLists.h"
#include "link/TcpSocket.h"
#include "shell/LinkStatus.h"
#include "shell/Main.h"
#include "shell/Wait.h"
#include "shell/MessageBox.h"
#include "sim/Qrtsim.h"
#include "support/settings_fakes.h"
#include "tables/Stringi.h"

using namespace zul;

namespace {

// SetPortDevicePath points this number at the simulator's pseudo-terminal, and the status bar then
// calls it COM202; cleanup clears the mapping again.
constexpr int kPort = 202;  // a port number the default map leaves free

// A user interface that records messages and lets Qt run while the engine waits.
class TestUi : public test::RecordingUi {
public:
    // Running Qt's queue while the engine waits lets modal dialogs, timers and the wait window act
    // during a blocking connect or exchange.
    void ProcessEvents() override { QCoreApplication::processEvents(); }
    // Nested busy cursors raise and lower the depth, so an unbalanced hourglass shows as a nonzero
    // depth in cleanup.
    void SetBusyCursor(bool busy) override { busy ? ++busyDepth : --busyDepth; }
    int busyDepth = 0;
};

// Builds a list entry of the given kind with only a name and an address. The name is stored in
// CP1251, as the subscriber files hold it.
template <class Entry>
Entry Subscriber(const char* utf8Name, uint8_t address) {
    Entry e;
    SetText(e.name, Utf8ToCp1251(utf8Name));
    e.address = address;
    return e;
}

// A missing or unreadable file gives an empty string.
std::string ReadFile(const QString& path) {
    std::ifstream in(path.toStdString());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The value of `key` in `section` of an INI file, read line by line.
std::string IniValue(const QString& path, const std::string& section, const std::string& key) {
    std::istringstream in(ReadFile(path));
    std::string line, current;
    while (std::getline(in, line)) {
        // A trailing carriage return is dropped so files written with CRLF line ends still match.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Any line of three or more characters starting with a bracket switches the section; a key
        // matches only as a prefix followed by an equals sign.
        if (line.size() > 2 && line.front() == '[') current = line.substr(1, line.size() - 2);
        else if (current == section && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    // A marker distinct from an empty value, so an absent key or file fails visibly.
    return "<missing>";
}


QStringList Items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

}  // namespace

// Each private slot is one test; init and cleanup run around every slot, giving each a fresh
// folder, settings and engine.
class ConnectTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Settings read and written under the temporary folder, so the zul.ini and subscriber files of
    // one test never reach another.
    std::unique_ptr<ProgramSettings> settings;
    std::unique_ptr<Qrtbox> engine;
    TestUi ui;
    MemoryStatusBar bar;
    int refreshes = 0;
    int barsShown = -1;  // -1: never told

    // The first hook copies the status texts of the current link into panels 0, 1 and 5 and counts
    // the calls. The second notes whether the extra bars should show, so tests check both without
    // a main window.
    ConnectStatusHooks Hooks() {
        return {[this] {
                    const LinkStatusTexts t = LinkStatusFor(settings->link);
                    bar.SetPanelText(0, t.panel0);
                    bar.SetPanelText(1, t.panel1);
                    bar.SetPanelText(5, t.second);
                    ++refreshes;
                },
                [this](bool on) { barsShown = on ? 1 : 0; }};
    }
    // Shown at once, since visibility, focus and window exposure are checked right after.
    std::unique_ptr<TFormConnect> Dialog() {
        auto d = std::make_unique<TFormConnect>(*settings, *engine, ui, Hooks());
        d->show();
        return d;
    }
    QString Ini(const char* name) const { return dir->path() + "/" + name; }
    // Saves a picture only when ZUL_TEST_ARTIFACTS names a folder; otherwise it does nothing.
    void SaveShot(QWidget* w, const QString& name) {
        const QString out = qEnvironmentVariable("ZUL_TEST_ARTIFACTS");
        if (out.isEmpty()) return;
        QDir().mkpath(out);
        QVERIFY(w->grab().save(out + "/" + name + ".png"));
    }
    // A direct record to the simulator's pseudo-terminal at kPort.
    void DirectTo(sim::Qrtsim& sim) {
        // The pseudo-terminal must exist before its path can be mapped to kPort.
        QVERIFY(sim.StartPty());
        SetPortDevicePath(kPort, sim.ptyPath());
        settings->link.direct = LinkParams{kPort, 1, 115200, 0, 1, 100, 1};
    }
    // A short request whose success shows that the link carries traffic; the answering
    // controller's address comes back in reply[1].
    bool ReadTable0() {
        const uint8_t req[3] = {0, 0, 1};
        return engine->Exchange(1, req, 3, 0);
    }

private slots:
    // Every test starts from unsaved settings in an empty folder, a fresh engine with no port or
    // socket, and cleared messages, answers and status counters.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        settings = std::make_unique<ProgramSettings>(dir->path().toStdString());
        settings->ui = &ui;
        // Taken after the ui is set; tests that fill lists themselves call it again before
        // checking that a cancelled dialog writes no file.
        settings->TakeSavedCopy();
        engine = std::make_unique<Qrtbox>(0);
        engine->ui = &ui;
        ui.messages.clear();
        ui.answers.clear();
        ui.busyDepth = 0;
        bar = MemoryStatusBar{};
        refreshes = 0;
        barsShown = -1;
    }
    void cleanup() {
        // A socket left by an Ethernet test is closed and zeroed before the engine goes.
        if (engine && engine->sock > 0) TcpClose(engine->sock);
        if (engine) engine->sock = 0;
        engine.reset();
        SetPortDevicePath(kPort, "");
        QCOMPARE(ui.busyDepth, 0);  // every hourglass was taken back
    }

    // Checks the dialog's fixed texts and how each link kind changes the subscriber panel, the
    // extra bars, the address box and the buttons.
    void layoutAndKinds() {
        settings->link.direct.address = 17;
        auto d = Dialog();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        QCOMPARE(d->windowTitle(), QStringLiteral("Установка связи с устройством"));
        QCOMPARE(Items(d->CBConnType), (QStringList{QStringLiteral("Непосредственная связь"),
                                                    QStringLiteral("Связь по телефону"),
                                                    QStringLiteral("Ethernet-интерфейс")}));
        // Addresses 1 to 255 are listed, and the box is editable, so values outside can be typed
        // and are refused on connect.
        QCOMPARE(d->CBAdr->count(), 255);
        QCOMPARE(d->CBAdr->itemText(0), QStringLiteral("1"));
        QCOMPARE(d->CBAdr->itemText(254), QStringLiteral("255"));
        QVERIFY(d->CBAdr->isEditable());
        QCOMPARE(d->BtnConnect->text(), QStringLiteral("Связаться"));
        QCOMPARE(d->BtnConnPar->text(), QStringLiteral("Изменить параметры связи"));
        QCOMPARE(d->BtnExit->text(), QStringLiteral("Выход"));
        QCOMPARE(d->BtnAbonentsList->text(), QStringLiteral("Список абонентов"));
        // The direct line: no subscriber panel, no extra bars, the direct address.
        QCOMPARE(d->CBConnType->currentIndex(), 0);
        QVERIFY(!d->pn_abonent->isVisible());
        QCOMPARE(barsShown, 0);
        QVERIFY(d->CBAdr->isEnabled());
        QCOMPARE(d->CBAdr->currentText(), QStringLiteral("17"));
        QVERIFY(d->BtnConnect->isEnabled() && d->BtnConnPar->isEnabled());
        // With a kind chosen and nothing missing, focus starts on the connect button.
        QCOMPARE(d->focusWidget(), static_cast<QWidget*>(d->BtnConnect));
        QCOMPARE(QString::fromStdString(bar.PanelText(1)), QStringLiteral(" Адр. 17"));
        SaveShot(d.get(), "connect_direct");

        // Ethernet: the kind is stored at once, the panel and the bars come up.
        auto& eth = settings->link.ethernet.subscribers;
        eth.entries[0] = Subscriber<EthernetSubscriber>("Узел", 42);
        eth.entries[0].ip = {10, 1, 168, 192};  // last octet first: 192.168.1.10
        eth.count = 1;
        // The combo's index equals the link-kind value, which reaches the settings as soon as it
        // changes.
        d->CBConnType->setCurrentIndex(kLinkEthernet);
        QCOMPARE(int(settings->link.current.connectionKind), int(kLinkEthernet));
        QVERIFY(d->pn_abonent->isVisible());
        QCOMPARE(barsShown, 1);
        // For subscriber kinds the address comes from the chosen entry, so the box is disabled and
        // shows 42.
        QVERIFY(!d->CBAdr->isEnabled());
        QCOMPARE(Items(d->CBAbonent), (QStringList{QStringLiteral("Узел"), QStringLiteral("Новый абонент")}));
        QCOMPARE(d->CBAbonent->currentIndex(), 0);
        QCOMPARE(d->CBAdr->currentText(), QStringLiteral("42"));
        QCOMPARE(QString::fromStdString(bar.PanelText(5)), QStringLiteral(" Узел (IP-адр. 192.168.1.10)"));
        QCOMPARE(QString::fromStdString(bar.PanelText(1)), QStringLiteral(" Адр. 42"));
        SaveShot(d.get(), "connect_ethernet");

        // Telephone without subscribers: nothing chosen, nothing to press.
        d->CBConnType->setCurrentIndex(kLinkPhone);
        QCOMPARE(int(settings->link.current.connectionKind), int(kLinkPhone));
        QCOMPARE(Items(d->CBAbonent), QStringList{QStringLiteral("Новый абонент")});
        QCOMPARE(d->CBAbonent->currentIndex(), -1);
        QVERIFY(!d->BtnConnect->isEnabled());
        QVERIFY(!d->BtnConnPar->isEnabled());

        // Back to the direct line.
        d->CBConnType->setCurrentIndex(kLinkDirect);
        QVERIFY(!d->pn_abonent->isVisible());
        QCOMPARE(barsShown, 0);
        QVERIFY(d->CBAdr->isEnabled());
        // Returning to direct restores the direct address 17, not the Ethernet entry's 42.
        QCOMPARE(d->CBAdr->currentText(), QStringLiteral("17"));
        QVERIFY(d->BtnConnect->isEnabled());
        QTest::mouseClick(d->BtnExit, Qt::LeftButton);
        QVERIFY(!d->connected());
        QVERIFY(!d->isVisible());
    }

    void focusAndFullLists() {
        settings->link.current.connectionKind = 7;  // no such kind: none chosen
        {
            auto d = Dialog();
            QCOMPARE(d->CBConnType->currentIndex(), -1);
            // With no kind chosen, focus goes to the kind box.
            QCOMPARE(d->focusWidget(), static_cast<QWidget*>(d->CBConnType));
            // Messages are recorded as kind|line1|line2; a refused press leaves the dialog open.
            d->ConnectClick();
            QCOMPARE(ui.Last(), std::string("2|Введены не все параметры|"));
            QVERIFY(d->isVisible());
        }
        // 200 subscribers: no room for a new one.
        settings->link.current.connectionKind = kLinkPhone;
        auto& list = settings->link.phone.subscribers;
        // Filling all kMaxSubscribers slots leaves no new-subscriber item, and the saved selection
        // 199 is restored.
        for (int i = 0; i < kMaxSubscribers; ++i)
            list.entries[size_t(i)] = Subscriber<TelephoneSubscriber>(("A" + std::to_string(i)).c_str(), 3);
        list.count = kMaxSubscribers;
        list.selected = 199;
        auto d = Dialog();
        QCOMPARE(d->CBAbonent->count(), 200);
        QCOMPARE(d->CBAbonent->currentIndex(), 199);
        QVERIFY(!Items(d->CBAbonent).contains(QStringLiteral("Новый абонент")));
        // A chosen subscriber puts focus on the connect button.
        QCOMPARE(d->focusWidget(), static_cast<QWidget*>(d->BtnConnect));
    }

    // Typed addresses outside 1..255 and an empty box are each refused with their own message
    // before any port is opened or any value is stored.
    void addressOutsideOneTo255IsRefused() {
        sim::Qrtsim sim;
        DirectTo(sim);
        auto d = Dialog();
        for (const char* text : {"0", "256"}) {
            d->CBAdr->lineEdit()->clear();
            QTest::keyClicks(d->CBAdr->lineEdit(), text);
            QCOMPARE(d->CBAdr->currentText(), QString::fromLatin1(text));
            QTest::mouseClick(d->BtnConnect, Qt::LeftButton);
            QCOMPARE(ui.Last(), std::string("2|Адрес вне допустимого диапазона|(1...255)"));
            QVERIFY(d->isVisible());
            QVERIFY(!d->connected());
        }
        d->CBAdr->lineEdit()->clear();
        QTest::mouseClick(d->BtnConnect, Qt::LeftButton);
        QCOMPARE(ui.Last(), std::string("2|Введены не все параметры|"));
        // Two range refusals and one missing-parameter refusal.
        QCOMPARE(ui.messages.size(), size_t(3));
        QVERIFY(!engine->PortOpen());
        QCOMPARE(int(settings->link.direct.address), 1);  // nothing stored

        // 255, the broadcast address, is accepted and answered by the controller.
        QTest::keyClicks(d->CBAdr->lineEdit(), "255");
        QTest::mouseClick(d->BtnConnect, Qt::LeftButton);
        // No new message: the press succeeded.
        QCOMPARE(ui.messages.size(), size_t(3));
        QVERIFY(d->connected());
        QVERIFY(!d->isVisible());
        QCOMPARE(int(engine->address), 255);
        QCOMPARE(int(settings->link.direct.address), 255);
        // A successful connect stores the address and writes zul.ini at once.
        QCOMPARE(IniValue(Ini("zul.ini"), "DIR_CONN_PAR", "Adr"), std::string("255"));
        QVERIFY(ReadTable0());
        QCOMPARE(int(engine->address), 1);  // the controller's own address answered
    }

    // Every direct-line parameter must reach the engine unchanged, and the opened port must carry
    // an exchange answered from address 9.
    void directLineOverAPseudoTerminal() {
        sim::SimSettings s;
        s.address = 9;
        sim::Qrtsim sim(s);
        DirectTo(sim);
        // Traced through the checks below: address 9, 57600 bit/s, preamble 3, attempts 2, 150 ms
        // between bytes, and a reply timeout of 4, which the engine holds as 4000 ms.
        settings->link.direct = LinkParams{kPort, 9, 57600, 3, 2, 150, 4};
        settings->link.current.portWait = 2;
        auto d = Dialog();
        QTest::mouseClick(d->BtnConnect, Qt::LeftButton);
        QVERIFY2(d->connected(), ui.Last().c_str());
        QVERIFY(ui.messages.empty());
        QVERIFY(engine->PortOpen());
        QCOMPARE(int(engine->address), 9);
        QCOMPARE(engine->baudRate, 57600);
        QCOMPARE(int(engine->portNumber), kPort);
        QCOMPARE(int(engine->linkKind), int(kLinkDirect));
        QCOMPARE(engine->portWaitSeconds, 2u);
        // releasePort is left unset, so the port stays open between exchanges.
        QCOMPARE(int(engine->openPerExchange), 0);
        QCOMPARE(engine->replyTimeoutMs, 4000u);
        QCOMPARE(engine->interByteTimeoutMs, 150u);
        QCOMPARE(int(engine->preambleCount), 3);
        QCOMPARE(int(engine->attempts), 2);
        QVERIFY(refreshes > 0);
        // The rate is right-aligned after the port name, hence the three spaces.
        QCOMPARE(QString::fromStdString(bar.PanelText(0)), QStringLiteral(" COM202,   57600 бит/с"));
        // The open port carries exchanges.
        QVERIFY2(ReadTable0(), engine->ErrorText().c_str());
        QCOMPARE(int(engine->reply[1]), 9);
        QCOMPARE(IniValue(Ini("zul.ini"), "DIR_CONN_PAR", "Rate"), std::string("57600"));
        // Connecting again closes the open port first and opens it anew.
        TFormConnect again(*settings, *engine, ui, Hooks());
        again.show();
        QTest::mouseClick(again.BtnConnect, Qt::LeftButton);
        QVERIFY(again.connected());
        QVERIFY(ReadTable0());
    }

    // A port held by another opener fails with its holder named. With releasePort set, the connect
    // succeeds anyway and the first exchange waits for the port.
    void busyPortIsReportedAndKeepsTheDialog() {
        sim::Qrtsim sim;
        DirectTo(sim);
        PosixSerialPort holder;
        // Opened in this process, so the message below names this PID as the holder.
        QVERIFY(holder.OpenComPort(kPort, 9600, 8, 0, 0, 0, 0, false, false));
        auto d = Dialog();
        QTest::mouseClick(d->BtnConnect, Qt::LeftButton);
        // "СОМ" in Cyrillic letters.
        // The second line says why: busy, and held by this very test.
        const std::string busy = "1|Коммуникационный порт \xD0\xA1\xD0\x9E\xD0\x9C" "202 недоступен|Порт ";
        QVERIFY2(ui.Last().rfind(busy, 0) == 0, ui.Last().c_str());
        QVERIFY2(ui.Last().find(" занят программ") != std::string::npos, ui.Last().c_str());
        QVERIFY2(ui.Last().find("(PID " + std::to_string(::getpid()) + ")") != std::string::npos, ui.Last().c_str());
        QVERIFY(d->isVisible());
        QVERIFY(!d->connected());
        QVERIFY(!engine->PortOpen());
        // The failure path gives back the busy cursor too.
        QCOMPARE(ui.busyDepth, 0);

        // Released ports are not opened by "Связаться": it succeeds although the
        // port is busy, and the first exchange waits for the port.
        settings->link.current.releasePort = 1;
        settings->link.current.portWait = 3;
        QTest::mouseClick(d->BtnConnect, Qt::LeftButton);
        QVERIFY(d->connected());
        // Still only the first message: the second press reports nothing.
        QCOMPARE(ui.messages.size(), size_t(1));
        QVERIFY(!engine->PortOpen());
        QCOMPARE(int(engine->openPerExchange), 1);
        QCOMPARE(engine->portWaitSeconds, 3u);
        // The holder lets go after 400 ms, well inside the 3 s port wait.
        QTimer::singleShot(400, [&holder] { holder.Close(); });
        QElapsedTimer t;
        t.start();
        QVERIFY2(ReadTable0(), engine->ErrorText().c_str());
        // 300 rather than 400 leaves room for timer slack.
        QVERIFY(t.elapsed() >= 300);  // it had to wait for the holder
        QVERIFY(!engine->PortOpen());  // and released the port afterwards
    }

    // The telephone needs a stored subscriber chosen; neither an empty list nor the new-subscriber
    // item lets the press through.
    void telephoneNeedsAStoredSubscriber() {
        settings->link.current.connectionKind = kLinkPhone;
        {
            auto d = Dialog();  // an empty list: nothing chosen
            QVERIFY(!d->BtnConnect->isEnabled());
            d->ConnectClick();
            QCOMPARE(ui.Last(), std::string("2|Введены не все параметры|"));
            QVERIFY(d->isVisible());
        }
        auto& list = settings->link.phone.subscribers;
        list.entries[0] = Subscriber<TelephoneSubscriber>("Станция", 5);
        list.count = 1;
        auto d = Dialog();
        QCOMPARE(d->CBAbonent->currentIndex(), 0);
        // "Новый абонент" left chosen (only reachable while its editor is open).
        {
            // Blocking signals keeps the change from opening the subscriber editor.
            QSignalBlocker block(d->CBAbonent);
            d->CBAbonent->setCurrentIndex(1);
        }
        ui.messages.clear();
        const uint8_t storedAddress = settings->link.phone.params.address;
        // A typed address must not be stored by a refused press.
        d->CBAdr->setEditText("77");
        d->ConnectClick();
        QCOMPARE(ui.messages, std::vector<std::string>{"2|Введены не все параметры|"});
        QVERIFY(!d->connected());
        QVERIFY(!engine->PortOpen());
        QCOMPARE(settings->link.phone.params.address, storedAddress);  // a refused press stores nothing
    }

    // For the telephone the connect opens the port and keeps it, whatever releasePort says, and
    // the chosen subscriber's address wins over the parameters' own.
    void telephoneLineOpensThePortForTheModem() {
        sim::Qrtsim sim;
        DirectTo(sim);
        settings->link.current.connectionKind = kLinkPhone;
        settings->link.current.releasePort = 1;  // plays no part for the telephone
        // A reply timeout of 6 becomes 6000 ms and attempts 3, as checked below.
        settings->link.phone.params = LinkParams{kPort, 1, 19200, 2, 3, 200, 6};
        auto& list = settings->link.phone.subscribers;
        list.entries[0] = Subscriber<TelephoneSubscriber>("Первая", 1);
        list.entries[1] = Subscriber<TelephoneSubscriber>("Вторая", 33);
        SetText(list.entries[1].phone, "8123");
        list.count = 2;
        auto d = Dialog();
        // Choosing an entry records it as selected and loads its address 33.
        d->CBAbonent->setCurrentIndex(1);
        QCOMPARE(int(list.selected), 1);
        QCOMPARE(d->CBAdr->currentText(), QStringLiteral("33"));
        QCOMPARE(QString::fromStdString(bar.PanelText(5)), QStringLiteral(" Вторая (тел. 8123)"));
        QTest::mouseClick(d->BtnConnect, Qt::LeftButton);
        QVERIFY2(d->connected(), ui.Last().c_str());
        QVERIFY(engine->PortOpen());
        QCOMPARE(int(engine->linkKind), int(kLinkPhone));
        QCOMPARE(int(engine->openPerExchange), 0);
        QCOMPARE(int(engine->address), 33);
        QCOMPARE(engine->baudRate, 19200);
        QCOMPARE(engine->replyTimeoutMs, 6000u);
        QCOMPARE(int(engine->attempts), 3);
        QCOMPARE(int(settings->link.phone.params.address), 33);
        // The choice reaches zul.ini, the subscriber file stays as it was.
        QCOMPARE(IniValue(Ini("zul.ini"), "FON_CONN_PAR", "Adr"), std::string("33"));
        // Conn_Prz is written as the kind value: 1 for the telephone here, 2 for Ethernet later.
        QCOMPARE(IniValue(Ini("zul.ini"), "CURR_PAR", "Conn_Prz"), std::string("1"));
        QVERIFY(!QFile::exists(Ini("fon_abonents.ini")));
    }

    // Choosing the last item opens the subscriber editor. Cancelling restores the old choice;
    // accepting inserts the entry in name order, selects it and writes the subscriber file.
    void newSubscriberIsAddedSortedAndSaved() {
        settings->link.current.connectionKind = kLinkPhone;
        auto& list = settings->link.phone.subscribers;
        list.entries[0] = Subscriber<TelephoneSubscriber>("А", 1);
        list.entries[1] = Subscriber<TelephoneSubscriber>("В", 2);
        list.entries[2] = Subscriber<TelephoneSubscriber>("stale entry", 99);  // beyond the count
        list.count = 2;
        settings->TakeSavedCopy();
        auto d = Dialog();
        QCOMPARE(d->CBAbonent->currentIndex(), 0);

        // Cancelled: the previous choice comes back, nothing is written.
        zultest::OnDialog<TFormAbonent>([](TFormAbonent* e) { QTest::mouseClick(e->BtnCancel, Qt::LeftButton); });
        // Index 2 is the new-subscriber item, right after the two stored names.
        d->CBAbonent->setCurrentIndex(2);
        QCOMPARE(d->CBAbonent->currentIndex(), 0);
        QCOMPARE(int(list.count), 2);
        QVERIFY(d->BtnConnect->isEnabled());
        QVERIFY(!QFile::exists(Ini("fon_abonents.ini")));

        zultest::OnDialog<TFormAbonent>([](TFormAbonent* e) {
            QVERIFY(e->EdName->text().isEmpty());  // a new entry starts empty
            e->EdName->setText(QStringLiteral("Б"));
            e->CBAdr->setEditText(QStringLiteral("77"));
            e->EdPhone->setText(QStringLiteral("555"));
            QTest::mouseClick(e->BtnAccept, Qt::LeftButton);
        });
        d->CBAbonent->setCurrentIndex(2);
        QCOMPARE(int(list.count), 3);
        QCOMPARE(Items(d->CBAbonent), (QStringList{QStringLiteral("А"), QStringLiteral("Б"), QStringLiteral("В"),
                                                   QStringLiteral("Новый абонент")}));
        // Б sorts between А and В, so the new entry and the selection land at index 1.
        QCOMPARE(d->CBAbonent->currentIndex(), 1);
        QCOMPARE(int(list.selected), 1);
        QCOMPARE(int(list.entries[1].address), 77);
        QCOMPARE(int(list.entries[1].modbusAddress), 0);  // nothing of the stale entry
        QCOMPARE(d->CBAdr->currentText(), QStringLiteral("77"));
        QVERIFY(d->BtnConnect->isEnabled());
        QCOMPARE(IniValue(Ini("fon_abonents.ini"), "FON_CONN_PAR", "users_num"), std::string("3"));
        QCOMPARE(IniValue(Ini("fon_abonents.ini"), "FON_CONN_PAR", "user_index"), std::string("1"));
        // Sections count from 1, so index 1 is written as FON_ABONENT_2; names are stored in
        // CP1251.
        QCOMPARE(IniValue(Ini("fon_abonents.ini"), "FON_ABONENT_2", "user_name"), Utf8ToCp1251("Б"));
        QCOMPARE(IniValue(Ini("fon_abonents.ini"), "FON_ABONENT_2", "phone_code"), std::string("555"));
    }

    // From an empty Ethernet list the new-subscriber item is index 0. Cancelling returns to no
    // choice; accepting makes the first entry.
    void firstEthernetSubscriberFromAnEmptyList() {
        settings->link.current.connectionKind = kLinkEthernet;
        auto d = Dialog();
        QCOMPARE(d->CBAbonent->currentIndex(), -1);
        zultest::OnDialog<TFormAbonent>([](TFormAbonent* e) { QTest::mouseClick(e->BtnCancel, Qt::LeftButton); });
        d->CBAbonent->setCurrentIndex(0);
        QCOMPARE(d->CBAbonent->currentIndex(), -1);  // none again
        QVERIFY(!d->BtnConnect->isEnabled());

        zultest::OnDialog<TFormAbonent>([](TFormAbonent* e) {
            e->EdName->setText(QStringLiteral("Сервер"));
            e->CBAdr->setEditText(QStringLiteral("4"));
            const char* octets[4] = {"192", "168", "1", "10"};
            // Octets are typed in dotted order and stored reversed, last octet first.
            for (int i = 0; i < 4; ++i) e->EdIp[i]->setText(QString::fromLatin1(octets[i]));
            e->EdPort->setText(QStringLiteral("502"));
            QTest::mouseClick(e->BtnAccept, Qt::LeftButton);
        });
        d->CBAbonent->setCurrentIndex(0);
        const auto& list = settings->link.ethernet.subscribers;
        QCOMPARE(int(list.count), 1);
        QCOMPARE(d->CBAbonent->currentIndex(), 0);
        QVERIFY(list.entries[0].ip == (std::array<uint8_t, 4>{10, 1, 168, 192}));
        QCOMPARE(IniValue(Ini("ethr_abonents.ini"), "ETHERNET_ABONENT_1", "ip_adr"), std::string("-1062731510"));
        QCOMPARE(QString::fromStdString(bar.PanelText(5)), QStringLiteral(" Сервер (IP-адр. 192.168.1.10)"));
        QVERIFY(d->BtnConnect->isEnabled());
    }

    // The list dialog. Cancelling still refreshes the status panels but writes nothing; deleting
    // the selected entry after a yes answer shrinks the list, writes the file and refills the box.
    void subscriberListDialog() {
        settings->link.current.connectionKind = kLinkPhone;
        auto& list = settings->link.phone.subscribers;
        list.entries[0] = Subscriber<TelephoneSubscriber>("Один", 1);
        list.entries[1] = Subscriber<TelephoneSubscriber>("Два", 2);
        list.count = 2;
        SortSubscribers(list);  // "Два", "Один" (still selected)
        QCOMPARE(int(list.selected), 1);
        settings->TakeSavedCopy();
        auto d = Dialog();
        // Cancelled: nothing written.
        zultest::OnDialog<TFormAbonents_List>([](TFormAbonents_List* l) { QTest::mouseClick(l->BtnCancel, Qt::LeftButton); });
        const int before = refreshes;
        QTest::mouseClick(d->BtnAbonentsList, Qt::LeftButton);
        QVERIFY(refreshes > before);
        QVERIFY(!QFile::exists(Ini("fon_abonents.ini")));
        // The selected one deleted and accepted: file written, list refilled.
        ui.answers = {true};
        zultest::OnDialog<TFormAbonents_List>([](TFormAbonents_List* l) {
            QTest::mouseClick(l->BtnDelete, Qt::LeftButton);
            QTest::mouseClick(l->BtnAccept, Qt::LeftButton);
        });
        QTest::mouseClick(d->BtnAbonentsList, Qt::LeftButton);
        QCOMPARE(ui.Last(), std::string("3|Вы действительно хотите|удалить этот абонент?"));
        QCOMPARE(int(list.count), 1);
        QCOMPARE(Items(d->CBAbonent), (QStringList{QStringLiteral("Два"), QStringLiteral("Новый абонент")}));
        // With the selected entry gone, the remaining Два is chosen and its address 2 shown.
        QCOMPARE(d->CBAbonent->currentIndex(), 0);
        QCOMPARE(d->CBAdr->currentText(), QStringLiteral("2"));
        QCOMPARE(IniValue(Ini("fon_abonents.ini"), "FON_CONN_PAR", "users_num"), std::string("1"));
    }

    // The link-parameter dialog writes nothing when left, and its address search stores and saves
    // the controller's address 12.
    void linkSettingsButtonWritesZulIni() {
        sim::SimSettings s;
        s.address = 12;
        sim::Qrtsim sim(s);
        DirectTo(sim);
        settings->TakeSavedCopy();
        auto d = Dialog();
        // Cancelled: nothing written.
        zultest::OnDialog<TFormConn_Par>([](TFormConn_Par* p) { QTest::mouseClick(p->BtnExit, Qt::LeftButton); });
        QTest::mouseClick(d->BtnConnPar, Qt::LeftButton);
        QVERIFY(!QFile::exists(Ini("zul.ini")));
        // The address search finds the controller; the dialog then shows its address.
        zultest::OnDialog<TFormConn_Par>([](TFormConn_Par* p) { QTest::mouseClick(p->BtnSearch, Qt::LeftButton); });
        QTest::mouseClick(d->BtnConnPar, Qt::LeftButton);
        QCOMPARE(ui.Last(), std::string("5|Адрес устройства установлен|(адрес = 12)."));
        QCOMPARE(int(settings->link.direct.address), 12);
        QCOMPARE(d->CBAdr->currentText(), QStringLiteral("12"));
        QCOMPARE(IniValue(Ini("zul.ini"), "DIR_CONN_PAR", "Adr"), std::string("12"));
        QCOMPARE(QString::fromStdString(bar.PanelText(1)), QStringLiteral(" Адр. 12"));
        // The found address then carries a real connect and exchange.
        QTest::mouseClick(d->BtnConnect, Qt::LeftButton);
        QVERIFY(d->connected());
        QVERIFY(ReadTable0());
    }

    // An Ethernet link over loopback to the simulator's TCP listener: the socket must reach its
    // port, no serial port is opened, and the settings land in zul.ini.
    void ethernetToTheSimulatorOverLoopback() {
        sim::SimSettings s;
        s.address = 6;
        sim::Qrtsim sim(s);
        QVERIFY(sim.StartTcp());
        settings->link.current.connectionKind = kLinkEthernet;
        // A reply timeout of 7 and 250 ms between bytes reach the engine as 7000 and 250.
        settings->link.ethernet.params = LinkParams{0, 1, 0, 2, 3, 250, 7};
        // No pause between sends, checked as tcpSendPauseMs 0.
        settings->link.ethernet.sendPauseMs = 0;
        auto& list = settings->link.ethernet.subscribers;
        list.entries[0] = Subscriber<EthernetSubscriber>("Loopback", 6);
        list.entries[0].ip = {1, 0, 0, 127};  // 127.0.0.1, last octet first
        list.entries[0].port = sim.tcpPort();
        list.count = 1;
        auto d = Dialog();
        QTest::mouseClick(d->BtnConnect, Qt::LeftButton);
        QVERIFY2(d->connected(), ui.Last().c_str());
        QVERIFY(engine->sock > 0);
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        // getpeername shows the socket really joined the simulator on 127.0.0.1.
        QCOMPARE(::getpeername(engine->sock, reinterpret_cast<sockaddr*>(&peer), &len), 0);
        QCOMPARE(ntohs(peer.sin_port), sim.tcpPort());
        QCOMPARE(ntohl(peer.sin_addr.s_addr), uint32_t(INADDR_LOOPBACK));
        QCOMPARE(int(engine->linkKind), int(kLinkEthernet));
        QCOMPARE(int(engine->address), 6);
        QCOMPARE(int(engine->openPerExchange), 0);
        QCOMPARE(engine->replyTimeoutMs, 7000u);
        QCOMPARE(engine->interByteTimeoutMs, 250u);
        QCOMPARE(engine->tcpSendPauseMs, 0u);
        // The serial side stays closed on Ethernet.
        QVERIFY(!engine->PortOpen());
        QVERIFY2(ReadTable0(), engine->ErrorText().c_str());
        QCOMPARE(int(engine->reply[1]), 6);
        QCOMPARE(IniValue(Ini("zul.ini"), "CURR_PAR", "Conn_Prz"), std::string("2"));
        QCOMPARE(IniValue(Ini("zul.ini"), "ETHERNET_CONN_PAR", "Adr"), std::string("6"));
    }

    // A connection that fails: refused at once (nobody serves the port), unanswered
    // (a full listener) until the wait has passed, or stopped by Esc in the wait
    // window, which says what is being done; each with its own message, the dialog
    // stays open, no socket is kept and nothing is stored.
    void ethernetConnectionThatFails_data() {
        // wait goes to ethernet.connectWait, silent picks a full listener over a refused port, and
        // esc presses Escape in the wait window.
        QTest::addColumn<int>("wait");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("esc");
        QTest::addColumn<QString>("line1");
        QTest::addColumn<QString>("line2");  // %1: the port
        QTest::newRow("refused") << 360 << false << false << "Соединение сервер/клиент не установлено"
                                 << "127.0.0.1:%1: соединение отвергнуто";
        // A wait of 1 lets the unanswered case time out quickly.
        QTest::newRow("unanswered") << 1 << true << false << "Превышено время ожидания соединения сервер/клиент"
                                    << "";
        QTest::newRow("Esc") << 360 << true << true << "Установка связи прервана пользователем" << "";
    }
    void ethernetConnectionThatFails() {
        QFETCH(int, wait);
        QFETCH(bool, silent);
        QFETCH(bool, esc);
        QFETCH(QString, line1);
        QFETCH(QString, line2);
        // The refused case needs a port nobody serves, the other two a listener that never
        // answers.
        test::LoopbackPeer peer(silent);
        const uint16_t port = peer.port;
        QVERIFY(port != 0);
        QTemporaryDir home;
        // Built over a real main window so the wait window and message boxes are the program's
        // own.
        TFormMain w(home.path().toStdString() + "/");
        // The main window's timer is stopped so it fires nothing while the test runs.
        w.TimerStart()->stop();
        w.settings().link.current.connectionKind = kLinkEthernet;
        w.settings().link.ethernet.connectWait = wait;
        auto& list = w.settings().link.ethernet.subscribers;
        list.entries[0] = Subscriber<EthernetSubscriber>("Никто", 3);
        list.entries[0].ip = {1, 0, 0, 127};
        list.entries[0].port = port;
        list.count = 1;
        w.show();
        TFormConnect d(w);
        d.setModal(true);
        d.show();
        QString waitText;
        QString message, second;
        QTimer poll;
        poll.setInterval(20);
        // Runs every 20 ms inside the nested loops of the wait window and the message box. It
        // records the wait window's labels once, sends Escape if asked, and reads and closes any
        // message box.
        connect(&poll, &QTimer::timeout, [&] {
            if (TFormWait* waitWindow = w.waitWindow(); waitWindow && waitWindow->isVisible() && waitText.isEmpty()) {
                for (QLabel* l : waitWindow->findChildren<QLabel*>()) waitText += l->text() + "|";
                if (esc) QTest::keyClick(waitWindow, Qt::Key_Escape);
            }
            if (auto* box = qobject_cast<TFormMessage*>(QApplication::activeModalWidget())) {
                message = box->lineLabel(0)->text();
                second = box->lineLabel(1)->text();
                box->closeButton()->click();
            }
        });
        poll.start();
        // Returns only after the connect attempt ends, its message having been closed by the poll.
        QTest::mouseClick(d.BtnConnect, Qt::LeftButton);
        poll.stop();
        QCOMPARE(message, line1);
        QCOMPARE(second, line2.arg(port));
        // Only the silent cases check the wait text, as a refused port may fail before the window
        // is seen.
        if (silent) QVERIFY2(waitText.contains("Выполняется установка связи"), qPrintable(waitText));
        QVERIFY(!w.waitWindow() || !w.waitWindow()->isVisible());
        QVERIFY(!d.connected());
        QVERIFY(d.isVisible());  // Esc closed nothing else
        QCOMPARE(w.qrtbox()->sock, 0);
        // Nothing stored: a failed connect writes no zul.ini.
        QVERIFY(!QFile::exists(QString::fromStdString(w.settings().ZulIni())));
    }

    // The dialog over the main window drives its real bars. Ethernet shows the second and third
    // bars, while the direct line hides them and shows the default COM1 at 38400 bit/s.
    void overTheMainWindow() {
        QTemporaryDir home;
        TFormMain w(home.path().toStdString() + "/");
        w.TimerStart()->stop();
        w.settings().link.current.connectionKind = kLinkEthernet;
        auto& list = w.settings().link.ethernet.subscribers;
        list.entries[0] = Subscriber<EthernetSubscriber>("Узел", 8);
        list.entries[0].ip = {10, 1, 168, 192};
        list.count = 1;
        TFormConnect d(w);
        QVERIFY(!w.secondBar()->isHidden());
        QVERIFY(!w.thirdBar()->isHidden());
        QCOMPARE(w.secondBar()->text(0), QStringLiteral(" Узел (IP-адр. 192.168.1.10)"));
        QCOMPARE(w.mainBar()->text(1), QStringLiteral(" Адр. 8"));
        d.CBConnType->setCurrentIndex(kLinkDirect);
        QVERIFY(w.secondBar()->isHidden());
        QVERIFY(w.thirdBar()->isHidden());
        QCOMPARE(w.mainBar()->text(0), QStringLiteral(" COM1,   38400 бит/с"));
    }
};

// QTEST_MAIN builds the QApplication; the moc include is needed because the Q_OBJECT class lives
// in this .cpp.
QTEST_MAIN(ConnectTest)
#include "connect_test.moc"
