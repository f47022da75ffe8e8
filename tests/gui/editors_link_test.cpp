// The editors of the controller's own settings (tables 0, 3, 5, 6, 29, 40 and
// the round trip of every editor) driven offscreen against the simulated
// controller, and in file mode on byte buffers.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QAction>
#include <QTemporaryDir>
#include <QtTest>

#include "editors/Conneth.h"
#include "editors/Connwmt.h"
#include "editors/Connvu.h"
#include "editors/Contrname.h"
#include "editors/EditorRules.h"
#include "editors/Ident.h"
#include "editors/Syspar.h"
#include "shell/Main.h"
#include "shell/MessageBox.h"
#include "support/EditorBench.h"
#include "support/ModalHelper.h"
#include "tables/Stringi.h"

using namespace zul;
using zultest::EditorBench;

namespace {

// Accepts whatever editor comes up, untouched, and counts it in *editorsShown;
// other windows are closed.
void AcceptUntouched(int* editorsShown) {
    // Every modal opened during the command comes through here. An editor must be in write mode,
    // so Write is shown and Accept hidden. Clicking Write on unchanged input should leave nothing
    // to send. Any other dialog, such as a question, is accepted so the command can run to its
    // end.
    zultest::OnModal([editorsShown](QWidget* w) {
        if (auto* e = qobject_cast<TFormEditor*>(w)) {
            ++*editorsShown;
            QVERIFY2(e->BtnWrite->isVisible() && !e->BtnAccept->isVisible(), qPrintable(e->objectName()));
            e->BtnWrite->click();
            if (e->isVisible()) e->reject();  // refused: fail below by the missing write
        } else if (auto* d = qobject_cast<QDialog*>(w)) {
            d->accept();
        }
    });
}

}  // namespace

class EditorsLinkTest : public QObject {
    Q_OBJECT

private slots:
    // Row i selects commands[i] in the test body, so the names here must keep the same order as
    // that array.
    void untouchedInputWritesNothing_data() {
        QTest::addColumn<int>("which");
        const char* const names[] = {"names", "upper level", "chromatograph", "moisture meter", "ethernet",
                                     "system", "flow link", "flow computers", "dead band", "upper limit",
                                     "write need", "write period", "constants"};
        for (int i = 0; i < int(std::size(names)); ++i) QTest::newRow(names[i]) << i;
    }
    void untouchedInputWritesNothing() {
        QFETCH(int, which);
        // The bench connects to the simulated controller and records every write run, message,
        // status refresh and menu recompute the editors cause.
        EditorBench b;
        QVERIFY(b.connected);
        // Indices 8 and 9 are two calls of EditLimits, with 0 and 4. Row 8 ("dead band") is the
        // one given the out-of-range value below.
        const std::function<void(EditorHost&)> commands[] = {
            EditNames,          EditUpperLevelLink,   EditChromatographLink, EditMoistureMeterLink, EditEthernet,
            EditSystemParameters, EditFlowComputerLink, EditFlowComputers,
            [](EditorHost& h) { EditLimits(h, 0); }, [](EditorHost& h) { EditLimits(h, 4); },
            EditWriteNeed,      EditWritePeriod,      EditConstants};
        if (which == 8) {
            // A dead band of row 18 outside its range 0.0001 - 0.1, as older
            // configurations hold it: left untouched, it blocks nothing.
            uint8_t v[4];
            // Field 17 of table 22 is a four-byte float, written through PutFloat before the
            // editor reads it.
            PutFloat(v, 10.0f);
            QVERIFY(b.sim.SetField(22, 17, {v, v + 4}));
        }
        int editorsShown = 0;
        AcceptUntouched(&editorsShown);
        commands[which](b.host);
        QCOMPARE(editorsShown, 1);  // nothing written because nothing opened proves nothing
        // An empty Runs means no table write was sent at all.
        QCOMPARE(b.writes.runs, EditorBench::Runs{});
        QVERIFY(b.ui.messages.empty());
        // Row 5 is the system editor. It still recomputes the menus once even though no run was
        // sent.
        if (which == 5) QCOMPARE(b.menuRecomputes, 1);  // nothing to write counts as written
    }

    // The bench starts at address 1, as the combo box shows.
    void upperLevelWritesTwiceAndMovesTheEngine() {
        EditorBench b;
        QVERIFY(b.connected);
        // Only the preambles: one field, sent twice; the engine keeps its address.
        zultest::OnDialog<TFormConVU>([](TFormConVU* d) {
            // The speed box is disabled because the bench's link runs over Ethernet.
            QVERIFY(!d->CbSpeed->isEnabled());  // not over Ethernet
            QCOMPARE(d->CbAddress->currentText(), QStringLiteral("1"));
            d->EdPreambles->setText("4");
            d->BtnWrite->click();
        });
        EditUpperLevelLink(b.host);
        // Each run appears to be table, first field, field count. Only the preambles (field 2)
        // changed, so both runs cover that one field.
        QCOMPARE(b.writes.runs, (EditorBench::Runs{{3, 2, 1}, {3, 2, 1}}));
        // One status refresh per write.
        QCOMPARE(b.statusRefreshes, 2);
        // A write that does not touch field 0 leaves the engine's address at 1.
        QCOMPARE(int(b.box.address), 1);
        // A new address: the second write already goes to it.
        b.writes.runs.clear();
        zultest::OnDialog<TFormConVU>([](TFormConVU* d) {
            d->CbAddress->setEditText("7");
            d->BtnWrite->click();
        });
        EditUpperLevelLink(b.host);
        // Only field 0 changes now. Both writes reach the controller, the second one at the new
        // address 7.
        QCOMPARE(b.writes.runs, (EditorBench::Runs{{3, 0, 1}, {3, 0, 1}}));
        QCOMPARE(int(b.box.address), 7);
        QCOMPARE(int(b.link.ethernet.params.address), 7);
        QCOMPARE(int(b.sim.Address()), 7);
        // Table 3 holds address, speed, preambles and a trailing zero. Here that is address 7,
        // speed 11 as read, and the 4 preambles from the first edit.
        QCOMPARE(b.sim.TableBytes(3), (std::vector<uint8_t>{7, 11, 4, 0}));
    }

    void upperLevelChecksInOrder_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("preambles");
        QTest::addColumn<int>("speed");
        QTest::addColumn<QString>("message");
        // The first three rows leave one input empty. Speed -1 selects no item, so each gives the
        // same "not all entered" message.
        QTest::newRow("no address") << "" << "3" << 5 << "2|Введены не все параметры|";
        QTest::newRow("no speed") << "5" << "3" << -1 << "2|Введены не все параметры|";
        QTest::newRow("no preambles") << "5" << "" << 5 << "2|Введены не все параметры|";
        // Both address 0 and 256 preambles are out of range here. The preambles message wins, so
        // the preamble check runs before the address check.
        QTest::newRow("preambles first") << "0" << "256" << 5 << "2|Количество преамбул не должно превышать 255|";
        QTest::newRow("address 0") << "0" << "3" << 5 << "2|Адрес должен быть|в диапазоне 1...254";
        // 255 preambles pass, because the limit is 255, but address 255 is past 254.
        QTest::newRow("address 255") << "255" << "255" << 5 << "2|Адрес должен быть|в диапазоне 1...254";
        QTest::newRow("far too large") << "999" << "3" << 5 << "2|Адрес должен быть|в диапазоне 1...254";
        // Both upper bounds, 254 and 255, are accepted. Speed index 21 is stored as is.
        QTest::newRow("accepted") << "254" << "255" << 21 << "";
    }
    void upperLevelChecksInOrder() {
        QFETCH(QString, address);
        QFETCH(QString, preambles);
        QFETCH(int, speed);
        QFETCH(QString, message);
        test::RecordingUi ui;
        uint8_t bytes[4] = {9, 3, 2, 5};
        // File mode works on the four bytes in place, so a refusal must leave them unchanged.
        TFormConVU d(bytes, kFileMode, false, &ui);
        QVERIFY(d.BtnAccept->isVisibleTo(&d) && !d.BtnWrite->isVisibleTo(&d));
        QVERIFY(d.CbSpeed->isEnabled());  // always in file mode
        d.show();
        d.CbAddress->setEditText(address);
        d.EdPreambles->setText(preambles);
        SelectItem(d.CbSpeed, speed);
        d.BtnAccept->click();
        if (message.isEmpty()) {
            QVERIFY(d.accepted());
            // Bytes 0 to 2 take address, speed and preambles. Byte 3 is zeroed.
            QCOMPARE(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{254, 21, 255, 0}));
            QVERIFY(ui.messages.empty());
        } else {
            QCOMPARE(QString::fromStdString(ui.Last()), message);
            // Checking stops at the first failure, so exactly one message is recorded.
            QCOMPARE(ui.messages.size(), size_t(1));  // the first failure only
            QVERIFY(d.isVisible() && !d.accepted());
            QCOMPARE(d.CbAddress->currentText(), address);  // the input stays
            d.BtnCancel->click();
            QVERIFY(!d.accepted());
            QCOMPARE(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{9, 3, 2, 5}));
        }
    }

    void namesKeepLineTwoAndShowTheName() {
        EditorBench b;
        QVERIFY(b.connected);
        // The line name is stored in field 2. It is snapshotted to prove the write below leaves it
        // alone.
        const std::vector<uint8_t> line2 = b.sim.Field(5, 2);
        zultest::OnDialog<TFormContrName>([](TFormContrName* d) {
            QCOMPARE(d->EdLine->text(), QStringLiteral("Нитка 1"));
            d->EdName->setText(QStringLiteral("  Стенд №1 "));
            d->BtnWrite->click();
        });
        EditNames(b.host);
        // Only field 0 is written, because the line name stayed the same.
        QCOMPARE(b.writes.runs, (EditorBench::Runs{{5, 0, 1}}));
        QCOMPARE(b.sim.Field(5, 2), line2);
        // The name goes to panel 1 with its outer spaces trimmed.
        QCOMPARE(b.bar.PanelText(1), std::string("Стенд №1"));
        // Both names are needed.
        b.writes.runs.clear();
        zultest::OnDialog<TFormContrName>([](TFormContrName* d) {
            // A line name of spaces only counts as empty.
            d->EdLine->setText("   ");
            d->BtnWrite->click();
            QVERIFY(d->isVisible());
            d->BtnCancel->click();
        });
        EditNames(b.host);
        QCOMPARE(b.ui.Last(), std::string("2|Введены не все параметры|"));
        QVERIFY(b.writes.runs.empty());
    }

    void systemRulesAndMenus() {
        EditorBench b;
        QVERIFY(b.connected);
        // Summer change forbidden (month 0, day and hour kept), winter at 3:00.
        zultest::OnDialog<TFormSys>([](TFormSys* d) {
            // The chromatograph box comes up checked and locked.
            QVERIFY(d->ChChrom->isChecked() && !d->ChChrom->isEnabled());
            d->Summer->CbMonth->setCurrentIndex(0);
            QVERIFY(!d->Summer->CbMethod->isVisibleTo(d));
            d->Winter->CbHour->setCurrentIndex(2);
            d->ChMoist->setChecked(true);
            d->BtnWrite->click();
        });
        EditSystemParameters(b.host);
        QCOMPARE(b.sim.TableBytes(6), (std::vector<uint8_t>{0, 201, 3, 10, 201, 3, 9, 1, 1, 1, 0, 1}));
        QCOMPARE(b.menuRecomputes, 1);

        // File mode on a buffer: the last Sunday of March at 3:00; fields 10 and 11 stay.
        test::RecordingUi ui;
        // Byte 6 starts at 0xFF. After accept it holds the contract hour index, so 0xFF leaves no
        // hour selected and causes the message below.
        uint8_t t6[12] = {0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 7, 8};
        TFormSys d(t6, kFileMode, &ui);
        d.show();
        // The dialog keeps its size whatever the rules' choices hide.
        const QSize steady = d.QWidget::size();
        // Month index 0 and 2 show and hide different rule fields. processEvents lets the pending
        // layout changes settle before each size check.
        for (int month : {0, 2, 0}) {
            d.Summer->CbMonth->setCurrentIndex(month);
            d.Winter->CbMonth->setCurrentIndex(month);
            QApplication::processEvents();
            QCOMPARE(d.QWidget::size(), steady);
        }
        d.Summer->CbMonth->setCurrentIndex(0);
        d.Winter->CbMonth->setCurrentIndex(0);
        // Both rules have month 0 here, so the only missing input is the contract hour.
        d.BtnAccept->click();
        QCOMPARE(ui.Last(), std::string("2|Введены не все параметры|"));  // no contract hour
        d.CbContractHour->setCurrentIndex(10);
        d.Summer->CbMonth->setCurrentIndex(2);
        d.Summer->CbMethod->setCurrentIndex(1);
        // Method 1 swaps the day box for ordinal and weekday boxes.
        QVERIFY(d.Summer->CbOrdinal->isVisibleTo(&d) && !d.Summer->CbDay->isVisibleTo(&d));
        d.Summer->CbOrdinal->setCurrentIndex(4);
        d.Summer->CbWeekday->setCurrentIndex(0);
        d.Summer->CbHour->setCurrentIndex(3);
        d.Winter->CbMonth->setCurrentIndex(4);  // December: 31 days offered
        QCOMPARE(d.Winter->CbDay->count(), 31);
        // Index 30 is day 31, which ends up in byte 4.
        d.Winter->CbDay->setCurrentIndex(30);
        d.BtnAccept->click();
        QVERIFY(d.accepted());
        // Byte 6 holds contract hour 10 and byte 7 is the checked chromatograph. Bytes 10 and 11
        // keep their 7 and 8.
        QCOMPARE(std::vector<uint8_t>(t6, t6 + 12), (std::vector<uint8_t>{3, 0xC9, 3, 12, 31, 0, 10, 1, 0, 0, 7, 8}));
    }

    void ethernetOctetsAndPorts_data() {
        QTest::addColumn<QString>("octet");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("stored");
        QTest::newRow("300 refused") << "300" << "502" << "2|Поле IP-адреса вне допустимого диапазона|(0...255)" << 0;
        // 255 is the top octet, and 4294967295 is the largest port that fits 32 bits.
        QTest::newRow("255") << "255" << "4294967295" << "" << 255;
        QTest::newRow("empty octet") << "" << "502" << "2|Введены не все параметры|" << 0;
        QTest::newRow("empty port") << "1" << "" << "2|Введены не все параметры|" << 0;
        QTest::newRow("port past 32 bits") << "1" << "4294967296" << "2|Номер порта должен быть|в диапазоне 0...4294967295" << 0;
    }
    void ethernetOctetsAndPorts() {
        QFETCH(QString, octet);
        QFETCH(QString, port);
        QFETCH(QString, message);
        QFETCH(int, stored);
        test::RecordingUi ui;
        // Each address is stored low byte first, so bytes 0 to 3 read as 192.168.1.20.
        uint8_t t29[28] = {20, 1, 168, 192};
        TFormConEth d(t29, kFileMode, &ui);
        QCOMPARE(d.IpAddress->octet[0]->text(), QStringLiteral("192"));
        QCOMPARE(d.IpAddress->octet[3]->text(), QStringLiteral("20"));
        d.show();
        d.IpMask->octet[0]->setText(octet);
        d.EdPort[3]->setText(port);
        d.BtnAccept->click();
        QCOMPARE(QString::fromStdString(ui.Last()), message);
        QCOMPARE(d.accepted(), message.isEmpty());
        // The mask occupies bytes 4 to 7. A refused edit leaves byte 7 at 0.
        QCOMPARE(int(t29[7]), stored);  // leftmost box: byte 3 of the mask
        // Port box 3 is the U32 at bytes 24 to 27.
        if (d.accepted()) QCOMPARE(QString::number(GetU32(t29 + 24)), port);
        // The IP address itself is not touched by a mask edit.
        QCOMPARE(int(t29[0]), 20);
    }

    // A dotted address typed in one go: '.' moves on to the next box.
    void dottedAddressTypedInOneGo() {
        test::RecordingUi ui;
        uint8_t t29[28] = {};
        TFormConEth d(t29, kFileMode, &ui);
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // The boxes are cleared so the typed digits are not added to text that was already there.
        for (QLineEdit* e : d.IpGateway->octet) e->clear();
        d.IpGateway->octet[0]->setFocus();
        for (QChar c : QStringLiteral("192.168.1.20.7"))
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QStringList boxes;
        for (QLineEdit* e : d.IpGateway->octet) boxes << e->text();
        // "20" fills the fourth box. The final '.' has no box to move to and is dropped, so the 7
        // lands in the same box.
        QCOMPARE(boxes, (QStringList{"192", "168", "1", "207"}));  // the last box drops '.'
        d.BtnAccept->click();
        QVERIFY(d.accepted());
        // The gateway is at bytes 8 to 11, low byte first.
        QCOMPARE(std::vector<uint8_t>(t29 + 8, t29 + 12), (std::vector<uint8_t>{207, 1, 168, 192}));
    }

    // Every editable number list: the number as typed, digits only, no completion.
    void numberListsTakeTheNumberAsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");
        const QString range = "2|Таймаут должен быть|в диапазоне 5...255";
        QTest::newRow("3 is not 30") << "3" << "3" << range;
        QTest::newRow("1 is not 10") << "1" << "1" << range;
        // The letter is dropped. 300 then fails the 5...255 range check.
        QTest::newRow("letters stay out") << "3a00" << "300" << range;
        // The fourth digit is refused, so 255 stays. That is in range.
        QTest::newRow("three digits at most") << "2555" << "255" << "";
        QTest::newRow("in range") << "7" << "7" << "";
    }
    void numberListsTakeTheNumberAsTyped() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        test::RecordingUi ui;
        // Byte 4 is the timeout, 10 before editing. It must stay 10 whenever a message is shown.
        uint8_t t15[8] = {1, 5, 1, 0, 10, 3, 0, 0};  // the editor works on the whole 8 bytes
        TFormConWMT d(t15, kFileMode, &ui);
        d.show();
        d.CbTimeout->setEditText(QString());
        QTest::keyClicks(d.CbTimeout, typed);  // keys as the list gets them
        QCOMPARE(d.CbTimeout->currentText(), shown);
        // A paste with a non-digit in it changes nothing, not even the digit.
        d.CbTimeout->lineEdit()->insert("9x");  // pasted: refused whole
        QCOMPARE(d.CbTimeout->currentText(), shown);
        d.BtnAccept->click();
        QCOMPARE(QString::fromStdString(ui.Last()), message);
        // An accepted value replaces byte 4. A refused one keeps the 10.
        QCOMPARE(int(t15[4]), message.isEmpty() ? shown.toInt() : 10);
    }

    void identificationView() {
        uint8_t t0[18] = {7, 73, 3, 17, 23, 13, 15, 10, 30, 0, 1, 1, 0, 0, 1, 2, 0, 0};
        // The second argument selects the full view. The file view leaves value 5 empty and
        // disables its caption.
        TFormIdent full(t0, true);
        QCOMPARE(full.windowTitle(), QStringLiteral("Параметры идентификации контроллера"));
        QCOMPARE(full.value[5]->text(), QStringLiteral("Разрушена таблица 7"));
        QVERIFY(full.value[5]->styleSheet().contains("red"));
        QCOMPARE(full.value[3]->text(), QStringLiteral("15.**.23  10:30:00"));
        TFormIdent file(t0, false);
        QCOMPARE(file.value[0]->text(), QStringLiteral("73"));
        QCOMPARE(file.value[2]->text(), QStringLiteral("17"));
        QVERIFY(file.value[5]->text().isEmpty());
        QVERIFY(!file.caption[5]->isEnabled() && file.caption[2]->isEnabled());
    }

    // Each editor item of the main window starts its editor's first read: with
    // no controller that read fails and offers a retry (answered "Нет").
    void menuItemsReachTheirEditors_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("table");
        const std::pair<const char*, int> items[] = {
            {"Nident", 0},    {"NContrName", 5}, {"NConVU", 3},     {"NVrgConn", 9},   {"NConQRT", 9},
            {"NConnWMT", 15}, {"N_Ethernet", 29}, {"Nsys", 6},      {"NCurrVich", 9},  {"NInsens", 22},
            {"NLowAttent", 23}, {"NUpAttent", 24}, {"NLowLimit", 25}, {"NUpperLimit", 26}, {"NDistr", 21},
            {"Ndistrpar", 28}, {"N_Const", 43},  {"NMac_Adr", 40}};
        for (auto [item, table] : items) QTest::newRow(item) << QString::fromLatin1(item) << table;
    }
    void menuItemsReachTheirEditors() {
        QFETCH(QString, item);
        QFETCH(int, table);
        QTemporaryDir home;
        // The main window takes its home directory with a trailing slash. A temporary one keeps
        // the test apart from real settings.
        TFormMain w(home.path().toStdString() + "/");
        // The timer is stopped so no periodic exchange adds reads or questions of its own.
        w.TimerStart()->stop();
        w.image()->Field(6, 9)[0] = 1;  // flow computers connected
        w.qrtbox()->linkKind = kLinkEthernet;  // and no socket: every exchange fails at once
        w.qrtbox()->sock = 0;
        w.qrtbox()->attempts = 1;
        QStringList lines;
        zultest::OnModal([&](QWidget* m) {  // one retry question, answered "Нет"
            if (auto* box = qobject_cast<TFormMessage*>(m)) {
                lines << box->lineLabel(0)->text();
                // The retry question is answered "No" so the command ends. A box without a visible
                // "No" is closed instead.
                if (box->noButton() && box->noButton()->isVisible()) box->noButton()->click();
                else box->closeButton()->click();
            } else {
                m->close();
            }
        });
        w.menuItem(item)->trigger();
        QVERIFY2(!lines.isEmpty(), qPrintable(item));
        // The first message names the table that the item's editor reads first.
        QCOMPARE(lines.first(), QStringLiteral("Не выполнено чтение из таблицы %1.").arg(table));
    }

    void aRefusedWriteNamesTheReason() {
        EditorBench b;
        QVERIFY(b.connected);
        // The simulator refuses the write with code 26. The controller's reason text for that code
        // must reach the user.
        sim::Faults f;
        f.refuse = {1, 0, 2};
        f.refuseCode = 26;
        b.sim.SetFaults(f);
        zultest::OnDialog<TFormConEth>([](TFormConEth* d) {
            d->EdPort[0]->setText("5020");
            d->BtnWrite->click();
        });
        EditEthernet(b.host);
        // The controller's reason in the question itself.
        QCOMPARE(b.ui.Last(), std::string("7|Не выполнена запись в таблицу 29.|Недостаточный уровень доступа"));
        // The status panel is either empty or mentions command 2.
        QVERIFY(b.bar.PanelText(2).empty() || b.bar.PanelText(2).find("Команда 2") != std::string::npos);
        QVERIFY(b.box.ErrorText().find("Команда 2.") != std::string::npos);
        // The local image keeps port 5020 in field 3. The controller, which refused it, still
        // holds zero.
        QCOMPARE(GetU32(b.image.Field(29, 3)), 5020u);  // the image keeps the edit
        QCOMPARE(b.sim.Field(29, 3), (std::vector<uint8_t>{0, 0, 0, 0}));
    }
};

// QTEST_MAIN supplies main: it creates the application and runs every private slot as a test.
QTEST_MAIN(EditorsLinkTest)
#include "editors_link_test.moc"
