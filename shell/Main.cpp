/*
 * The program's main window builds its menus and three status bars and wires the link engine
 * (Qrtbox) to the ui_ callbacks. It also sets up the program folder and loaded settings, then
 * starts the connection sequence from a single-shot timer once the event loop runs. Menu items are
 * later found by object name and shown or hidden by SetupMenus, according to linkEstablished and
 * bytes of the table image. Archive reads go BeginArchiveRead → BeginWait and end with
 * EndArchiveRead → EndWait. closeEvent waits while an exchange is inside processEvents, then tears
 * the link down once. RunMainWindow runs the loop and polls stop signals.
 */
#include "shell/Main.h"

#include <clocale>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLocale>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "link/Connectmodem.h"
#include "link/TcpSocket.h"
#include "shell/About.h"
#include "shell/Folders.h"
#include "shell/LinkStatus.h"
#include "shell/MainModem.h"
#include "shell/MainTraffic.h"
#include "shell/MainStart.h"
#include "shell/MessageBox.h"
#include "shell/StopSignals.h"
#include "shell/Wait.h"
#include "tables/Conffun.h"

namespace zul {

namespace {
// Fixed pixel widths of panels 0 and 1 of the main status bar.
constexpr int kMainPanel0Width = 170;
constexpr int kMainPanel1Width = 200;
// Width kept for panel 3 when LayoutMainPanels gives panel 2 the rest.
constexpr int kMainPanel3Width = 55;
// The start sequence runs from the event loop after construction, not inside the constructor.
constexpr int kStartDelayMs = 100;
// How long a transient text stays in panel 2 before TimerMessageTimer clears it.
constexpr int kMessageDelayMs = 3000;

}  // namespace

// Order matters here: status bars before the engine's status panel, ui_ callbacks before
// settings_->ui, and settings loaded before the window geometry is read from them.
TFormMain::TFormMain(const std::string& programFolder, QWidget* parent)
    : QMainWindow(parent), programFolder_(programFolder), image_(std::make_unique<TableImage>()) {
    setObjectName("FormMain");
    setWindowTitle(QStringLiteral("Программа обслуживания контроллера  ЗУЛ_QRT_510"));

    // Numbers are written and read with '.' whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    // Both the C runtime and Qt are set, because number formatting goes through each of them.
    QLocale::setDefault(QLocale::c());

    BuildMenus();
    BuildStatusBars();

    // The link engine, its "Обмен..." panel and its event processing.
    qrtbox_ = std::make_unique<Qrtbox>(0);
    // The engine writes its exchange text into panel 3 of the main bar; the destructor clears this
    // pointer before the engine goes.
    qrtbox_->statusPanel = mainBar_;
    qrtbox_->statusPanelIndex = 3;
    escHook_ = new EscHook(this);
    ui_.SetWindow(this);
    ui_.SetEscHook(escHook_);
    // These lambdas capture this, so the engine opens and closes the wait window through the main
    // window. The beginConnect variant uses the connect kind of wait window.
    ui_.beginRead = [this](int max) { BeginArchiveRead(max); };
    ui_.beginConnect = [this](int max) { BeginArchiveRead(max, kWaitConnect); };
    ui_.endRead = [this] { EndArchiveRead(); };
    ui_.messageTimer = [this] { StartMessageTimer(); };
    qrtbox_->ui = &ui_;
    traffic_ = std::make_unique<TrafficTools>(*this);

    // Program folder, working folders, settings.
    SetProgramFolder(programFolder_);
    // The count of folders that could not be made is ignored.
    CreateWorkFolders(programFolder_);
    settings_ = std::make_unique<ProgramSettings>(WorkFolderPath(programFolder_, kFolderIni));
    // Screen size is given to the settings before Load, which may use it.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        settings_->screenWidth = screen->geometry().width();
        settings_->screenHeight = screen->geometry().height();
    }
    settings_->ui = &ui_;
    settings_->Load();

    // Top-level menus stay hidden until SetupMenus makes them visible again.
    HideTopLevelMenus();
    modemConnected = false;
    modemPanel_ = new TModemPanel(*this);
    secondBar_->hide();
    thirdBar_->hide();

    const CurrentSettings& cur = settings_->link.current;
    // Window size and position come from the settings just loaded.
    resize(cur.windowWidth, cur.windowHeight);
    move(cur.windowLeft, cur.windowTop);

    // The Esc hook watches the application's key messages.
    qApp->installEventFilter(escHook_);

    // Single-shot; started at the end of the constructor and again by NconnectClick, both running
    // TimerStartTimer.
    timerStart_ = new QTimer(this);
    timerStart_->setObjectName("TimerStart");
    timerStart_->setSingleShot(true);
    timerStart_->setInterval(kStartDelayMs);
    connect(timerStart_, &QTimer::timeout, this, &TFormMain::TimerStartTimer);
    timerMessage_ = new QTimer(this);
    timerMessage_->setObjectName("TimerMessage");
    // Repeating, but TimerMessageTimer stops it on the first tick; a new start resets the full 3
    // s.
    timerMessage_->setInterval(kMessageDelayMs);
    connect(timerMessage_, &QTimer::timeout, this, &TFormMain::TimerMessageTimer);
    timerStart_->start();
}

TFormMain::~TFormMain() {
    // The filter comes off first, so no application event reaches the hook while members are being
    // destroyed.
    if (qApp) qApp->removeEventFilter(escHook_);
    wait_.reset();
    traffic_.reset();
    // Leaves the engine with no pointer into the status bar while it is torn down.
    if (qrtbox_) qrtbox_->statusPanel = nullptr;
    qrtbox_.reset();
    image_.reset();
}

std::string TFormMain::workFolder(int folder) const {
    // The int is cast to WorkFolder unchecked; an out-of-range value gives an empty name and so
    // the program folder itself.
    return WorkFolderPath(programFolder_, WorkFolder(folder));
}

// ---------------------------------------------------------------------------
// Menus

namespace {
// The name is set on both the menu and its action so that menuItem (findChild<QAction*>) can find
// and hide a whole submenu.
QMenu* AddMenu(QMenuBar* bar, const char* name, const char* caption) {
    QMenu* m = bar->addMenu(QString::fromUtf8(caption));
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    return m;
}
QMenu* AddSubmenu(QMenu* parent, const char* name, const char* caption) {
    QMenu* m = parent->addMenu(QString::fromUtf8(caption));
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    return m;
}
}  // namespace

// Adds an action with the caption, names it, records the handler's name as a property and connects
// triggered to that member. do/while(0) makes it a single statement.
#define ITEM(menu, name, caption, handler)                                   \
    do {                                                                     \
        QAction* a = (menu)->addAction(QString::fromUtf8(caption));          \
        a->setObjectName(name);                                              \
        a->setProperty("handler", #handler);                                 \
        connect(a, &QAction::triggered, this, &TFormMain::handler);          \
    } while (0)

void TFormMain::BuildMenus() {
    QMenuBar* bar = menuBar();
    // Keeps the bar inside the window instead of a platform-wide menu bar.
    bar->setNativeMenuBar(false);

    QMenu* file = AddMenu(bar, "NFile", "Файл");
    QMenu* cnf = AddSubmenu(file, "NCnfFiles", "Файлы  конфигурации          ");
    // Both configuration-file items share one handler.
    ITEM(cnf, "NNewCnf", "Создание нового файла конфигурации", NParCnfClick);
    ITEM(cnf, "NEditCnf", "Просмотр/Корректировка файла конфигурации", NParCnfClick);
    ITEM(file, "Nrdcnf", "Сохранение параметров конфигурации в файле", NrdcnfClick);
    ITEM(file, "Nexit", "Выход", NexitClick);

    QMenu* par = AddMenu(bar, "NWorkPar", "Параметры");
    ITEM(par, "Nident", "Параметры идентификации", NidentClick);
    ITEM(par, "NContrName", "Наименования", NContrNameClick);
    QMenu* conn = AddSubmenu(par, "NConnPar", "Параметры связи");
    ITEM(conn, "NConVU", "С верхним уровнем", NConVUClick);
    ITEM(conn, "NVrgConn", "С вычислителем расхода газа", NVrgConnClick);
    ITEM(conn, "NConQRT", "C хроматографом", NConQRTClick);
    ITEM(conn, "NConnWMT", "С влагомером", NConnWMTClick);
    ITEM(conn, "N_Ethernet", "Параметры связи по Ethernet", N_EthernetClick);
    ITEM(par, "Nsys", "Системные параметры", NsysClick);
    ITEM(par, "NSinhr", "Синхронизация времени", NSinhrClick);
    ITEM(par, "NCurrVich", "Параметры вычислителей", NCurrVichClick);
    ITEM(par, "NInsens", "Зона нечувствительности изменений параметров газа", NInsensClick);
    ITEM(par, "NLowAttent", "Нижняя предупредительная уставка параметра газа", NLowAttentClick);
    ITEM(par, "NUpAttent", "Верхняя предупредительная уставка параметра газа", NUpAttentClick);
    ITEM(par, "NLowLimit", "Нижний предел значения параметра газа, допускаемого к записи в ВРГ", NLowLimitClick);
    ITEM(par, "NUpperLimit", "Верхний предел значения параметра газа, допускаемого к записи в ВРГ",
         NUpperLimitClick);
    ITEM(par, "NDistr", "Необходимость записи значений параметров газа в ВРГ", NDistrClick);
    ITEM(par, "Ndistrpar", "Период записи средних за час значений параметров газа в ВРГ", NdistrparClick);
    ITEM(par, "N_Const", "Константы параметров газа", N_ConstClick);
    ITEM(par, "NPass", "Доступ пользователей к таблицам параметров", NPassClick);

    QMenu* data = AddMenu(bar, "NData", "Данные");
    ITEM(data, "NMac_Adr", "MAC-адрес контроллера", NMac_AdrClick);
    ITEM(data, "NContrDt", "Дата и время", NContrDtClick);
    QMenu* aud = AddSubmenu(data, "NAud", "Сообщения о вмешательствах оператора    ");
    // Index and period queries share NArhIndClick and NArhPerClick with the diagnostic submenu
    // below.
    ITEM(aud, "NAudInd", "Запрос по индексу", NArhIndClick);
    ITEM(aud, "NAudPer", "Запрос за период", NArhPerClick);
    ITEM(aud, "NAudPrn", "Просмотр/Печать из файла", NAudPrnClick);
    QMenu* ala = AddSubmenu(data, "NAla", "Диагностические сообщения   ");
    ITEM(ala, "NAlaInd", "Запрос по индексу", NArhIndClick);
    ITEM(ala, "NAlaPer", "Запрос за период", NArhPerClick);
    ITEM(ala, "NAlaPrn", "Просмотр/Печать из файла", NAlaPrnClick);
    ITEM(data, "NSit", "Текущее состояние контроллера", NSitClick);

    QMenu* chrom = AddSubmenu(data, "NChrom_Data", "Данные  хроматографа");
    ITEM(chrom, "NChrom_Mom", "Мгновенные данные хроматографа, зоны параметров газа    ", NChrom_MomDataClick);
    QMenu* chMeas = AddSubmenu(chrom, "NChrom_Meas", "Измерительные данные");
    ITEM(chMeas, "NChrom_RdMeas", "Чтение архива контроллера    ", NChrom_RdMeasClick);
    ITEM(chMeas, "NChrom_ViewMeas", "Просмотр/Печать из файла", NChrom_ViewMeasClick);
    QMenu* chHour = AddSubmenu(chrom, "NChrom_Hour", "Часовые  данные");
    ITEM(chHour, "NChrom_RdHour", "Чтение архива контроллера    ", NChrom_RdHourClick);
    ITEM(chHour, "NChrom_ViewHour", "Просмотр/Печать из файла", NChrom_ViewHourClick);
    QMenu* chDay = AddSubmenu(chrom, "NChrom_Day", "Суточные  данные");
    ITEM(chDay, "NChrom_RdDay", "Чтение архива контроллера    ", NChrom_RdDayClick);
    ITEM(chDay, "NChrom_ViewDay", "Просмотр/Печать из файла", NChrom_ViewDayClick);
    QMenu* chClb = AddSubmenu(chrom, "NChrom_Clb", "Калибровочные данные      ");
    ITEM(chClb, "NChrom_RdClb", "Чтение архива контроллера    ", NChrom_RdClbClick);
    ITEM(chClb, "NChrom_ViewClb", "Просмотр/Печать из файла", NChrom_ViewClbClick);

    QMenu* wmt = AddSubmenu(data, "NWmt_Data", "Данные влагомера");
    ITEM(wmt, "NWmt_MomData", "Мгновенные данные влагомера", NWmt_MomDataClick);
    QMenu* wmMeas = AddSubmenu(wmt, "NWmt_Meas", "Измерительные данные");
    ITEM(wmMeas, "NWmt_RdMeas", "Чтение архива контроллера", NWmt_RdMeasClick);
    ITEM(wmMeas, "NWmt_ViewMeas", "Просмотр/Печать из файла", NWmt_ViewMeasClick);
    QMenu* wmHour = AddSubmenu(wmt, "NWmt_Hour", "Часовые  данные");
    ITEM(wmHour, "NWmt_ReadHour", "Чтение архива контроллера", NWmt_ReadHourClick);
    ITEM(wmHour, "NWmt_ViewHour", "Просмотр/Печать из файла", NWmt_ViewHourClick);
    QMenu* wmDay = AddSubmenu(wmt, "NWmt_Day", "Суточные  данные");
    ITEM(wmDay, "NWmt_ReadDay", "Чтение архива контроллера", NWmt_ReadDayClick);
    ITEM(wmDay, "NWmt_ViewDay", "Просмотр/Печать из файла", NWmt_ViewDayClick);
    ITEM(data, "NStore", "Хранилище архивов", NStoreClick);

    QMenu* rep = AddMenu(bar, "Nexcreport", "Отчеты");
    ITEM(rep, "NExcDay", "Паспорт ЗУЛ показателей за сутки   ", NExcDayClick);
    ITEM(rep, "NExcMon", "Паспорт ЗУЛ показателей за месяц   ", NExcMonClick);

    // A top-level item with no menu of its own, so it is added directly instead of through ITEM,
    // but with the same name and handler property.
    QAction* other = bar->addAction(QStringLiteral("Связь с другим устройством"));
    other->setObjectName("Nconnect");
    other->setProperty("handler", "NconnectClick");
    connect(other, &QAction::triggered, this, &TFormMain::NconnectClick);

    QMenu* ver = AddMenu(bar, "NVersion", "Версия");
    ITEM(ver, "NUser", "Идентификация пользователя программы", NUserClick);
    ITEM(ver, "Nabout", "О программе", NaboutClick);
    ITEM(ver, "NMonitor", "Монитор обмена", NMonitorClick);
    ITEM(ver, "NCapture", "Записывать обмен в файл", NCaptureClick);
    // Found by name after ITEM, since the macro keeps no pointer.
    menuItem("NCapture")->setCheckable(true);
}

#undef ITEM

// findChild searches all descendants, so items in submenus are found too; nullptr when no action
// has that name.
QAction* TFormMain::menuItem(const QString& name) const { return findChild<QAction*>(name); }

void TFormMain::HideItem(const char* name) {
    if (QAction* a = menuItem(QString::fromUtf8(name))) a->setVisible(false);
}

void TFormMain::HideTopLevelMenus() {
    for (QAction* a : menuBar()->actions()) a->setVisible(false);
}

void TFormMain::SetupMenus() {
    // Every item visible, to any depth.
    for (QAction* a : menuBar()->actions()) a->setVisible(true);
    for (QMenu* m : menuBar()->findChildren<QMenu*>())
        for (QAction* a : m->actions()) a->setVisible(true);

    if (linkEstablished) {
        // Byte 8 of table 6 in the controller image; zero hides the moisture-meter items.
        if (image_->Byte(6, 8) == 0) {  // no moisture meter
            HideItem("NConnWMT");
            HideItem("NWmt_Data");
        }
        // Byte 9 of the same table; zero hides the flow-computer items.
        if (image_->Byte(6, 9) == 0) {  // no flow computers
            HideItem("NCurrVich");
            HideItem("NVrgConn");
            HideItem("NDistr");
            HideItem("Ndistrpar");
        }
    } else {
        // With no link, only items that need the controller are hidden; file viewers,
        // configuration files and the Version menu stay.
        for (const char* name : {"NWorkPar", "NMac_Adr", "NContrDt", "Nexcreport", "NSit", "NChrom_Mom",
                                 "NChrom_RdMeas", "NChrom_RdHour", "NChrom_RdDay", "NChrom_RdClb",
                                 "NWmt_MomData", "NWmt_RdMeas", "NWmt_ReadHour", "NWmt_ReadDay", "NAudInd",
                                 "NAudPer", "NAlaInd", "NAlaPer", "Nrdcnf"})
            HideItem(name);
        // Panels 0 and 1 hold link texts, which are stale once there is no link.
        mainBar_->setText(0, QString());
        mainBar_->setText(1, QString());
    }
}

// ---------------------------------------------------------------------------
// Status bars

void TFormMain::BuildStatusBars() {
    auto* central = new QWidget(this);
    // Client area on top with stretch 1; below it the third, second and main bars, stacked in that
    // order at the bottom.
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* client = new QWidget(central);
    client->setObjectName("ClientArea");
    column->addWidget(client, 1);
    thirdBar_ = new TPanelBar({0}, central);
    thirdBar_->setObjectName("StatusBar3");
    secondBar_ = new TPanelBar({0}, central);
    secondBar_->setObjectName("StatusBar2");
    mainBar_ = new TPanelBar({kMainPanel0Width, kMainPanel1Width, 200, 0}, central);
    mainBar_->setObjectName("StatusBar1");
    column->addWidget(thirdBar_);
    column->addWidget(secondBar_);
    column->addWidget(mainBar_);
    setCentralWidget(central);
}

void TFormMain::LayoutMainPanels() {
    // Panel 2 takes the width left over, for example 800 - 170 - 200 - 55 = 375 for an 800-pixel
    // bar.
    const int w = mainBar_->width() - mainBar_->panelWidth(0) - mainBar_->panelWidth(1) - kMainPanel3Width;
    mainBar_->setPanelWidth(2, w);
}

void TFormMain::RefreshLinkStatus(TPanelBar* bar) {
    // A null bar means the main bar; the second bar's text is always set on secondBar_ whatever
    // bar is given.
    if (!bar) bar = mainBar_;
    const LinkStatusTexts t = LinkStatusFor(settings_->link);
    bar->SetPanelText(0, t.panel0);
    bar->SetPanelText(1, t.panel1);
    secondBar_->SetPanelText(0, t.second);
    bar->Repaint();
}

void TFormMain::ShowTransientStatus(const QString& text) {
    // The text stays for kMessageDelayMs, then TimerMessageTimer clears it.
    mainBar_->setText(2, text);
    mainBar_->Repaint();
    StartMessageTimer();
}

void TFormMain::StartMessageTimer() { timerMessage_->start(); }

void TFormMain::TimerMessageTimer() {
    timerMessage_->stop();
    mainBar_->setText(2, QString());
}

void TFormMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Panel widths depend on the bar's width, so they are recomputed when it is first shown and on
    // each resize.
    LayoutMainPanels();
}

void TFormMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    LayoutMainPanels();
}

// ---------------------------------------------------------------------------
// Wait window and archive reads

TFormWait* TFormMain::BeginWait(int kind, int progressMax) {
    // A new wait window replaces and destroys any previous one held in wait_.
    wait_ = std::make_unique<TFormWait>(kind, this);
    wait_->SetProgress(0, progressMax);
    // The engine updates this progress bar through ui_; EndWait clears it before the window goes.
    ui_.SetProgressBar(wait_->progressBar());
    // Over the middle of the main window.
    const QRect g = frameGeometry();
    // Offsets the top-left corner by half the wait window's fixed size, so that its centre falls
    // on the main window's centre.
    wait_->move(g.center() - QPoint(TFormWait::kWidth / 2, TFormWait::kHeight / 2));
    wait_->show();
    wait_->raise();
    wait_->activateWindow();
    // The menu and the client area take no input meanwhile; the window itself
    // stays enabled so that its wait window (a child) keeps the keyboard.
    menuBar()->setEnabled(false);
    centralWidget()->setEnabled(false);
    // Lets the wait window paint before the caller goes on with its blocking exchange.
    QCoreApplication::processEvents();
    return wait_.get();
}

void TFormMain::EndWait() {
    ui_.SetProgressBar(nullptr);
    // The progress bar is detached first, so the engine cannot touch it while the window closes.
    if (wait_) CloseWaitWindow(wait_.get());
    wait_.reset();
    menuBar()->setEnabled(true);
    centralWidget()->setEnabled(true);
    // In front again, unless a modal window (a viewer, the connection dialog) is
    // still open over it: that one stays in front.
    QWidget* front = QApplication::activeModalWidget();
    if (!front) front = this;
    front->raise();
    front->activateWindow();
}

void TFormMain::BeginArchiveRead(int progressMax, int waitKind) {
    BeginWait(waitKind, progressMax);
    // Esc handling for the read starts only once the wait window is up.
    escHook_->BeginRead();
}

void TFormMain::EndArchiveRead() {
    // Reverse order of BeginArchiveRead: Esc watching ends before the wait window closes.
    escHook_->EndRead();
    EndWait();
}

// ---------------------------------------------------------------------------
// Link, start and closing

void TFormMain::CloseLink() {
    if (!qrtbox_) return;
    // A positive socket means a TCP link; otherwise a modem call is hung up while the port is
    // still open. In both cases the port is then closed.
    if (qrtbox_->sock > 0) {
        TcpClose(qrtbox_->sock);
        qrtbox_->sock = 0;
    } else if (modemConnected) {
        if (qrtbox_->PortOpen()) Connectmodem(*qrtbox_->port, &ui_).HangUp();
        modemConnected = false;
    }
    if (qrtbox_->PortOpen()) qrtbox_->ClosePort();
    modemPanel_->EndCall();
    secondBar_->hide();
    thirdBar_->hide();
    mainBar_->setText(1, QString());
    linkEstablished = false;
}

void TFormMain::TimerStartTimer() {
    timerStart_->stop();
    MainStartHost host(*this);
    // The "connect without dialog" request holds for this one run only and is cleared here.
    host.connectWithoutDialog = connectWithoutDialogOnce_;
    connectWithoutDialogOnce_ = false;
    // These objects live only for this call; the outcome is copied back into the window's fields
    // before they go.
    TableIo io(*qrtbox_, *image_, ui_);
    ConnectionStart start(*qrtbox_, *image_, io, ui_, settings_->link, mainBar_, host, SystemClock::Instance());
    start.modemConnected = modemConnected;
    host.start = &start;
    start.TimerStartTimer();
    linkEstablished = start.linkEstablished;
    writeAll = start.writeAll;
    modemConnected = start.modemConnected;
    emit startSequenceDone();
}

void TFormMain::NconnectClick() { timerStart_->start(); }

void TFormMain::closeEvent(QCloseEvent* event) {
    // closed_ makes a second close (RunMainWindow closes again after the loop) accept at once,
    // with no repeat of the teardown.
    if (closed_) {
        event->accept();
        return;
    }
    // Inside an exchange the engine is on the stack: close once it has returned.
    if (ui_.InsideProcessEvents()) {
        event->ignore();
        QTimer::singleShot(50, this, &QWidget::close);
        return;
    }
    {
        // The hourglass lasts only for the teardown block. The engine is destroyed after its link
        // is closed and the traffic tools are finished.
        Hourglass h(ui_);
        timerStart_->stop();
        timerMessage_->stop();
        CloseLink();
        traffic_->Finish();
        qrtbox_.reset();
        // Settings are saved after the link is closed.
        settings_->SaveSettings();
        DeleteScratchFiles(programFolder_);
    }
    closed_ = true;
    event->accept();
    emit closed();
}

void TFormMain::NexitClick() { close(); }

// Runs the event loop until it ends; a stop signal ends it with exit code 128 plus the signal
// number, for example 143 for SIGTERM (15).
int RunMainWindow(TFormMain& window) {
    // Polled: the signal handler only counts.
    QTimer watch;
    watch.setInterval(100);
    QObject::connect(&watch, &QTimer::timeout, &window, [&watch, &window] {
        if (StopSignals::Count() == 0) return;
        watch.stop();
        // The engine is asked to end before the loop is left.
        window.ui()->RequestEnd();
        QCoreApplication::exit(128 + StopSignals::Last());
    });
    watch.start();
    const int rc = QApplication::exec();
    watch.stop();
    // Nothing to do when the window has closed already.
    window.close();
    return rc;
}

void TFormMain::NaboutClick() {
    // Modal: runs its own event loop until the dialog is closed.
    TFormAbout about(this);
    about.exec();
}

}  // namespace zul
