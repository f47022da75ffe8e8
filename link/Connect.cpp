/*
 * A modal dialog where the user picks a link kind, a device address and, for the phone and
 * Ethernet kinds, a stored subscriber, and then opens the link. The combo index of CBConnType is
 * the stored connectionKind. KindChanged either shows the direct address or fills the subscriber
 * combo. FillSubscribers hands the chosen row to ApplySubscriber, which writes the selection back
 * into settings_ and sets the buttons. The filling_ flag keeps SubscriberChanged from reacting
 * while the code moves the combo itself. ConnectClick closes any open port or socket, then
 * connects over TCP or calls SetUpSerialLink to load engine_ and open the serial port.
 */
#include "link/Connect.h"

#include <algorithm>

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editors/Abonent.h"
#include "editors/Abonents_list.h"
#include "link/Conn_par.h"
#include "link/PortMap.h"
#include "link/Qrtbox.h"
#include "link/Rd_wr_ini.h"
#include "link/SubscriberLists.h"
#include "link/TcpSocket.h"
#include "link/Tcp_fun.h"
#include "shell/KeyFilters.h"
#include "shell/Main.h"
#include "shell/UserInterface.h"
#include "tables/Stringi.h"
#include "shell/Desktop.h"

namespace zul {

namespace {

// "СОМ" with Cyrillic letters, as the program writes it in its messages.
const char* const kCyrillicCom = "\xD0\xA1\xD0\x9E\xD0\x9C";

template <class List>
void FillNames(QComboBox* box, const List& list) {
    // Stops at kMaxSubscribers even when count is larger, so combo row i is always list entry i.
    for (int i = 0; i < list.count && i < kMaxSubscribers; ++i)
        box->addItem(QString::fromStdString(Cp1251ToUtf8(TextOf(list.entries[size_t(i)].name))));
}

// Appends `entry` to `list` as the selected subscriber and sorts the list.
template <class List, class Entry>
void Append(List& list, const Entry& entry) {
    // This is reached only from the "new subscriber" row, which FillSubscribers adds only while
    // fewer than kMaxSubscribers are listed, so the slot at count is free.
    list.entries[list.count] = entry;
    list.selected = list.count;
    ++list.count;
    SortSubscribers(list);
}

}  // namespace

// The order must match the connectionKind values, because a combo index is stored as the kind and
// a stored kind is used as an index.
const char* const TFormConnect::kKindNames[3] = {"Непосредственная связь", "Связь по телефону",
                                                  "Ethernet-интерфейс"};
// This row is added after the stored entries, so its index equals SubscriberCount(), and
// SubscriberChanged recognises it by that index.
const char* const TFormConnect::kNewSubscriber = "Новый абонент";

// The hooks capture main by reference: one refreshes the link status in the main bar, the other
// shows or hides the second and third bars.
TFormConnect::TFormConnect(TFormMain& main)
    : TFormConnect(main.settings(), *main.qrtbox(), *main.ui(),
                   ConnectStatusHooks{[&main] { main.RefreshLinkStatus(main.mainBar()); },
                                      [&main](bool on) {
                                          main.secondBar()->setVisible(on);
                                          main.thirdBar()->setVisible(on);
                                      }},
                   &main) {}

// The hooks may be empty, since every use tests them before calling.
TFormConnect::TFormConnect(ProgramSettings& settings, Qrtbox& engine, UserInterface& ui, ConnectStatusHooks hooks,
                           QWidget* parent)
    : QDialog(parent), settings_(settings), engine_(engine), ui_(ui), hooks_(std::move(hooks)) {
    setModal(true);
    setObjectName("FormConnect");
    setWindowTitle(QStringLiteral("Установка связи с устройством"));

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    CBConnType = new QComboBox(this);
    CBConnType->setObjectName("CBConnType");
    for (const char* name : kKindNames) CBConnType->addItem(QString::fromUtf8(name));
    CBConnType->setMinimumWidth(220);
    grid->addWidget(new QLabel(QStringLiteral("Тип связи"), this), 0, 0);
    grid->addWidget(CBConnType, 0, 1);

    // Item i holds address i+1, which ShowAddress relies on.
    CBAdr = EditableNumberList(1, 255, this);
    CBAdr->setObjectName("CBAdr");
    grid->addWidget(new QLabel(QStringLiteral("Адрес устройства"), this), 1, 0);
    grid->addWidget(CBAdr, 1, 1, Qt::AlignLeft);
    layout->addLayout(grid);

    pn_abonent = new QFrame(this);
    pn_abonent->setObjectName("pn_abonent");
    pn_abonent->setFrameShape(QFrame::StyledPanel);
    auto* sub = new QGridLayout(pn_abonent);
    CBAbonent = new QComboBox(pn_abonent);
    CBAbonent->setObjectName("CBAbonent");
    CBAbonent->setMinimumWidth(320);
    BtnAbonentsList = new QPushButton(QStringLiteral("Список абонентов"), pn_abonent);
    BtnAbonentsList->setObjectName("BtnAbonentsList");
    // With autoDefault off, Enter triggers only BtnConnect, the default button, and never this
    // button when it has focus.
    BtnAbonentsList->setAutoDefault(false);
    sub->addWidget(new QLabel(QStringLiteral("Абонент"), pn_abonent), 0, 0);
    sub->addWidget(CBAbonent, 0, 1);
    sub->addWidget(BtnAbonentsList, 1, 1, Qt::AlignRight);
    layout->addWidget(pn_abonent);

    auto* buttons = new QHBoxLayout;
    BtnConnect = new QPushButton(QStringLiteral("Связаться"), this);
    BtnConnect->setObjectName("BtnConnect");
    BtnConnPar = new QPushButton(QStringLiteral("Изменить параметры связи"), this);
    BtnConnPar->setObjectName("BtnConnPar");
    BtnConnPar->setAutoDefault(false);
    BtnExit = new QPushButton(QStringLiteral("Выход"), this);
    BtnExit->setObjectName("BtnExit");
    BtnExit->setAutoDefault(false);
    BtnConnect->setDefault(true);
    buttons->addWidget(BtnConnect);
    buttons->addWidget(BtnConnPar);
    buttons->addStretch();
    buttons->addWidget(BtnExit);
    layout->addLayout(buttons);
    // A fixed size lets the dialog shrink and grow when pn_abonent is hidden or shown.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(BtnConnect, &QPushButton::clicked, this, &TFormConnect::ConnectClick);
    connect(BtnConnPar, &QPushButton::clicked, this, &TFormConnect::ConnParClick);
    connect(BtnAbonentsList, &QPushButton::clicked, this, &TFormConnect::SubscribersListClick);
    connect(BtnExit, &QPushButton::clicked, this, &TFormConnect::reject);
    // currentIndexChanged also fires on changes made in code, so SubscriberChanged checks
    // filling_.
    connect(CBAbonent, &QComboBox::currentIndexChanged, this, &TFormConnect::SubscriberChanged);

    // The stored kind and its layout; an unknown kind leaves none chosen.
    const int kind = settings_.link.current.connectionKind;
    // The index is reset before KindChanged is connected, so the setCurrentIndex(kind) below
    // always changes the index. Without the reset, a stored kind 0 would equal the index Qt set
    // when the first item was added, no signal would fire, and KindChanged would never run.
    CBConnType->setCurrentIndex(-1);
    connect(CBConnType, &QComboBox::currentIndexChanged, this, &TFormConnect::KindChanged);
    // The kind is a uint8_t, so only values above kLinkEthernet reach the else branch; they leave
    // the combo empty, which gives it focus below.
    if (kind <= kLinkEthernet) {
        CBConnType->setCurrentIndex(kind);
    } else {
        pn_abonent->hide();
        BtnConnect->setEnabled(false);
        BtnConnPar->setEnabled(false);
    }
    if (CBConnType->currentIndex() < 0) CBConnType->setFocus();
    else if (BtnConnect->isEnabled()) BtnConnect->setFocus();
    else CBAbonent->setFocus();  // a subscriber has to be chosen first
}

// ---------------------------------------------------------------------------
// Kinds and subscribers

void TFormConnect::KindChanged(int index) {
    // An index of -1 comes from resetting the combo and must not overwrite the stored kind.
    if (index < 0) return;
    // This changes only the in-memory settings; they reach zul.ini when ConnectClick or
    // ConnParClick writes them.
    settings_.link.current.connectionKind = uint8_t(index);
    if (index == kLinkDirect) {
        pn_abonent->hide();
        if (hooks_.showLinkBars) hooks_.showLinkBars(false);
        CBAdr->setEnabled(true);
        ShowAddress(settings_.link.direct.address);
        Refresh();
        BtnConnPar->setEnabled(true);
        BtnConnect->setEnabled(true);
        return;
    }
    pn_abonent->show();
    if (hooks_.showLinkBars) hooks_.showLinkBars(true);
    // For phone and Ethernet the address comes from the chosen subscriber and is not typed.
    CBAdr->setEnabled(false);
    // Whether the buttons are enabled is decided through ApplySubscriber.
    FillSubscribers();
}

int TFormConnect::SubscriberCount() const {
    // Every kind other than phone reads the Ethernet list.
    const uint8_t kind = settings_.link.current.connectionKind;
    const int n = kind == kLinkPhone ? settings_.link.phone.subscribers.count
                                     : settings_.link.ethernet.subscribers.count;
    return std::min(n, kMaxSubscribers);
}

// There is no bounds check; ApplySubscriber calls this only with an index already checked against
// SubscriberCount().
int TFormConnect::SubscriberAddress(int index) const {
    if (settings_.link.current.connectionKind == kLinkPhone)
        return settings_.link.phone.subscribers.entries[size_t(index)].address;
    return settings_.link.ethernet.subscribers.entries[size_t(index)].address;
}

void TFormConnect::FillSubscribers() {
    const bool phone = settings_.link.current.connectionKind == kLinkPhone;
    // Clearing the combo moves its index to -1, and with filling_ set that does not reach
    // ApplySubscriber or NewSubscriber.
    filling_ = true;
    CBAbonent->clear();
    if (phone) FillNames(CBAbonent, settings_.link.phone.subscribers);
    else FillNames(CBAbonent, settings_.link.ethernet.subscribers);
    const int count = SubscriberCount();
    if (count < kMaxSubscribers) CBAbonent->addItem(QString::fromUtf8(kNewSubscriber));
    const int selected = phone ? settings_.link.phone.subscribers.selected : settings_.link.ethernet.subscribers.selected;
    // With 3 entries, a stored selection of 1 gives row 1, while a stale 5 gives -1. With no
    // entries the result is -1, not 0, so the "new subscriber" row is not picked.
    const int index = count > 0 && selected < count ? selected : -1;
    CBAbonent->setCurrentIndex(index);
    filling_ = false;
    // The signal was suppressed, so the row is applied here exactly once.
    ApplySubscriber(index);
}

// Moves the combo without running SubscriberChanged.
void TFormConnect::SetSubscriberIndex(int index) {
    filling_ = true;
    CBAbonent->setCurrentIndex(index);
    filling_ = false;
}

void TFormConnect::ApplySubscriber(int index) {
    // The index is kept even when it is invalid, so NewSubscriber can return to it after a
    // cancelled edit.
    subscriberIndex_ = index;
    // Covers no selection and the "new subscriber" row: nothing stored is chosen, so neither
    // button can be used.
    if (index < 0 || index >= SubscriberCount()) {
        BtnConnPar->setEnabled(false);
        BtnConnect->setEnabled(false);
        Refresh();
        return;
    }
    // The selection is saved in settings_ and is written with the subscriber lists or the link
    // settings.
    if (settings_.link.current.connectionKind == kLinkPhone) settings_.link.phone.subscribers.selected = uint8_t(index);
    else settings_.link.ethernet.subscribers.selected = uint8_t(index);
    ShowAddress(SubscriberAddress(index));
    Refresh();
    BtnConnPar->setEnabled(true);
    BtnConnect->setEnabled(true);
}

void TFormConnect::SubscriberChanged(int index) {
    if (filling_) return;
    // An index equal to the count can only be the "new subscriber" row.
    if (index >= 0 && index == SubscriberCount()) NewSubscriber();
    else ApplySubscriber(index);
}

void TFormConnect::NewSubscriber() {
    // The editor fills a fresh entry; the list changes only when it is accepted.
    bool accepted = false;
    if (settings_.link.current.connectionKind == kLinkPhone) {
        TelephoneSubscriber entry;
        TFormAbonent editor(entry, true, ui_, this);
        editor.exec();
        accepted = editor.accepted();
        if (accepted) Append(settings_.link.phone.subscribers, entry);
    } else {
        EthernetSubscriber entry;
        TFormAbonent editor(entry, true, ui_, this);
        editor.exec();
        accepted = editor.accepted();
        if (accepted) Append(settings_.link.ethernet.subscribers, entry);
    }
    if (!accepted) {
        // The combo still shows the "new subscriber" row, so it goes back to the last applied
        // index, or to -1 when the list is empty.
        const int previous = SubscriberCount() > 0 ? subscriberIndex_ : -1;
        SetSubscriberIndex(previous);
        ApplySubscriber(previous);
        return;
    }
    // The list file is written first; refilling then selects the appended entry through its stored
    // selection.
    WriteSubscribers();
    FillSubscribers();
}

void TFormConnect::WriteSubscribers() {
    // Every kind other than phone writes the Ethernet list to its own ini file.
    if (settings_.link.current.connectionKind == kLinkPhone)
        settings_.WriteTelephoneSubscribers(settings_.TelephoneSubscribersIni());
    else
        settings_.WriteEthernetSubscribers(settings_.EthernetSubscribersIni());
}

void TFormConnect::SubscribersListClick() {
    const int kind = settings_.link.current.connectionKind;
    if (kind != kLinkPhone && kind != kLinkEthernet) return;
    // The list editor changes settings_.link itself; accepting it only triggers the write and the
    // refill.
    TFormAbonents_List list(settings_.link, kind, ui_, this);
    list.exec();
    if (list.accepted()) {
        ui_.SetBusyCursor(true);
        WriteSubscribers();
        ui_.SetBusyCursor(false);
        FillSubscribers();
    }
    // The status is refreshed even when the editor was cancelled.
    Refresh();
}

void TFormConnect::ConnParClick() {
    TFormConn_Par parameters(settings_.link, engine_, ui_, this);
    parameters.exec();
    if (!parameters.accepted()) return;
    // Only an accepted edit is written to zul.ini.
    settings_.WriteLinkSettings(settings_.ZulIni());
    Refresh();
    // The direct address lives in the settings the dialog edited, so it is shown again.
    if (settings_.link.current.connectionKind == kLinkDirect) ShowAddress(settings_.link.direct.address);
}

// False both for no selection and for the "new subscriber" row.
bool TFormConnect::StoredSubscriberChosen() const {
    const int index = CBAbonent->currentIndex();
    return index >= 0 && index < SubscriberCount();
}

void TFormConnect::ShowAddress(int address) {
    // Address 17 selects row 16. An address outside 1..255, such as 0, is shown as raw text, which
    // ConnectClick then rejects.
    if (address >= 1 && address <= 255) CBAdr->setCurrentIndex(address - 1);
    else CBAdr->setEditText(QString::number(address));
}

void TFormConnect::Refresh() {
    if (hooks_.refreshStatus) hooks_.refreshStatus();
}

void TFormConnect::NotAll() { ui_.ShowMessageBox(kMsgInputError, "Введены не все параметры", ""); }

// ---------------------------------------------------------------------------
// "Связаться"

void TFormConnect::ConnectClick() {
    const int kind = CBConnType->currentIndex();
    const QString text = CBAdr->currentText().trimmed();
    if (kind < 0 || text.isEmpty()) {
        NotAll();
        return;
    }
    bool number = false;
    // Text such as "12a" fails the conversion and gets the same range message.
    const int address = text.toInt(&number);
    if (!number || address < 1 || address > 255) {
        ui_.ShowMessageBox(kMsgInputError, "Адрес вне допустимого диапазона", "(1...255)");
        FocusFailedField(this, CBAdr);
        return;
    }
    // Any open port or socket is closed before the remaining checks, so the old link is gone even
    // when the checks below stop the connect.
    if (engine_.PortOpen()) engine_.ClosePort();
    // A socket left from an earlier link would be lost when the new one is stored.
    if (engine_.sock > 0) {
        TcpClose(engine_.sock);
        engine_.sock = 0;
    }

    if (kind == kLinkEthernet) {
        if (!StoredSubscriberChosen()) {
            // The typed address is kept in memory only; nothing is written on this path.
            settings_.link.ethernet.params.address = uint8_t(address);
            NotAll();
            return;
        }
        // When ConnectTcp fails the dialog stays open and the settings are not written.
        if (!ConnectTcp(engine_, settings_.link.ethernet, address, ui_)) return;
        // The settings are written only after the socket is up.
        settings_.WriteLinkSettings(settings_.ZulIni());
        Refresh();
        connected_ = true;
        accept();
        return;
    }
    if (kind == kLinkPhone && !StoredSubscriberChosen()) {
        NotAll();  // nothing stored: the refused address is not kept
        return;
    }
    // The busy cursor covers opening the port and the pause in SetUpSerialLink.
    ui_.SetBusyCursor(true);
    const bool opened = SetUpSerialLink(kind, address);
    ui_.SetBusyCursor(false);
    if (!opened) {
        ui_.ShowMessageBox(kMsgError,
                           PortUnavailableText(engine_.portNumber, engine_.portDevice, kCyrillicCom),
                           engine_.PortOpenFailure());
        return;
    }
    // connected_ is set before accept(), so a caller can read it after exec() returns.
    connected_ = true;
    accept();
}

// Used for the direct and phone kinds. The address is written to zul.ini before the port is
// opened, so it is kept even when opening fails.
bool TFormConnect::SetUpSerialLink(int kind, int address) {
    LinkSettings& s = settings_.link;
    LinkParams& r = kind == kLinkPhone ? s.phone.params : s.direct;
    r.address = uint8_t(address);
    settings_.WriteLinkSettings(settings_.ZulIni());
    Refresh();

    const bool release = kind == kLinkDirect && s.current.releasePort != 0;
    engine_.address = r.address;
    engine_.baudRate = int32_t(r.speed);
    engine_.portNumber = r.port;
    // The device follows the kind, but the RS-485 and RTS settings come from directLine for both
    // kinds.
    engine_.portDevice = kind == kLinkPhone ? s.phone.device : s.directLine.device;
    engine_.rs485Mode = s.directLine.rs485Mode;
    engine_.rtsOnSend = s.directLine.rtsOnSend;
    engine_.linkKind = uint8_t(kind);
    engine_.portWaitSeconds = PortWaitSeconds(s.current.portWait);
    engine_.openPerExchange = release ? 1 : 0;
    // A reply wait of 3 seconds becomes 3000 ms.
    engine_.replyTimeoutMs = r.replyWaitSeconds * 1000;
    engine_.interByteTimeoutMs = r.interByteTimeoutMs;
    engine_.preambleCount = r.preambles;
    engine_.attempts = r.attempts;

    // A released direct line is opened by every exchange, not here.
    if (!release && !engine_.OpenPort()) return false;
    if (engine_.PortOpen()) engine_.port->SetReadTimeouts(0xFFFFFFFF, 0, 0);  // reads return at once
    // The 300 ms pause runs whether or not the port was opened here.
    engine_.clock->WaitMs(300);
    return true;
}

}  // namespace zul
