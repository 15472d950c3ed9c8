#include "app/MainWindow.h"

#include "app/AboutBox.h"
#include "app/TrayIcon.h"
#include "app/WindowDialogs.h"
#include "device/AppState.h"
#include "device/CommandLink.h"
#include "i18n/Prompts.h"
#include "i18n/TextKeys.h"
#include "i18n/TextSource.h"
#include "lighting/LightingController.h"
#include "model/KeyButtons.h"
#include "model/KeyCatalogue.h"
#include "model/SkinControls.h"
#include "model/WorkingConfig.h"
#include "skin/FileDialogs.h"
#include "skin/FileFilters.h"
#include "skin/GuiThread.h"
#include "skin/HelpPage.h"
#include "skin/ImageButton.h"
#include "skin/UrlOpener.h"
#include "storage/PathTable.h"
#include "storage/SettingsStore.h"
#include "storage/UserDataFolder.h"
#include "transfer/ImageSender.h"
#include "transfer/KeyboardReadBack.h"
#include "transfer/ProfileFile.h"
#include "view/ApplyRunner.h"
#include "view/ButtonLights.h"
#include "view/EditHistory.h"
#include "view/KeyCaptions.h"
#include "view/LightingPreview.h"
#include "view/MainLighting.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <QUndoStack>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

namespace keyvane::app {

namespace {

using skin::ImageButton;

QString qtText(const std::string& text)
{
    return QString::fromStdString(text);
}

namespace ids = model::main_window;
constexpr auto& kGKeyControls = ids::kGKeys;
constexpr int kFnControl = ids::kFn;
constexpr auto& kProfileControls = ids::kProfiles;
constexpr int kProfileManagerControl = ids::kProfileManager;
constexpr int kApplyControl = ids::kApply;
constexpr int kMacroControl = ids::kMacro;
constexpr int kOkControl = ids::kOk;
constexpr int kCancelControl = ids::kCancel;
constexpr int kDefaultControl = ids::kDefault;
constexpr int kMenuControl = ids::kMenu;
constexpr int kLinkControl = ids::kLink;
constexpr int kHelpControl = ids::kHelp;
constexpr int kMinimiseControl = ids::kMinimise;
constexpr int kCloseControl = ids::kClose;
constexpr int kFlipIndicatorControl = ids::kFlipIndicator;
constexpr int kFlip1Control = ids::kFlip1;
constexpr int kFlip2Control = ids::kFlip2;
constexpr int kVersionControl = ids::kVersion;
constexpr int kSwitchControl = ids::kSwitch;
constexpr auto& kFKeyControls = ids::kFKeys;
constexpr auto& kDKeyControls = ids::kDKeys;
// The controls Tab reaches, in order.
constexpr std::array<int, 19> kFocusOrder{ids::kProfiles[0],
                                          ids::kProfiles[1],
                                          ids::kProfiles[2],
                                          ids::kDefault,
                                          ids::kProfileManager,
                                          ids::kMacro,
                                          ids::kReportRates[0],
                                          ids::kReportRates[1],
                                          ids::kReportRates[2],
                                          ids::kReportRates[3],
                                          ids::kSwitch,
                                          ids::kApply,
                                          ids::kOk,
                                          ids::kCancel,
                                          ids::kHelp,
                                          ids::kMenu,
                                          ids::kMinimise,
                                          ids::kClose,
                                          ids::kFlip1};

// Text colours of the buttons that carry a text: white, orange under the mouse, a lighter orange pressed, grey
// when disabled; a checked button keeps the normal colour.
const std::array<QColor, ImageButton::kTextStateCount> kButtonTextColours{
    QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0x82, 0x00), QColor(0xFF, 0x9B, 0x04), QColor(0x7F, 0x7F, 0x7F),
    QColor(0xFF, 0xFF, 0xFF)};
constexpr const char* kButtonFont = "Arial Unicode MS";
constexpr const char* kVersionFont = "Verdana Unicode MS";

} // namespace

MainWindow::MainWindow(const Services& services)
    : skin::SkinnedDialog(nullptr), m_services(services),
      m_openUrl([](const QUrl& url) { (void)skin::UrlOpener::Open(url); })
{
    setObjectName(QStringLiteral("mainWindow"));
    // No taskbar button until the window is opened.
    setWindowFlag(Qt::Tool, true);
    m_switcher = std::make_unique<transfer::ProfileSwitcher>(services.config, services.prompts,
                                                             services.paths.ProfileFile(), *this);
    m_tray = std::make_unique<TrayIcon>(services.texts,
                                        QString::fromStdString((services.paths.DataFolder() / "icons").string()));
    m_dialogs =
        std::make_unique<WindowDialogs>(WindowDialogs::Services{services.paths, services.texts, services.prompts,
                                                                services.config, services.settings, services.state},
                                        *this);
    connect(m_dialogs.get(), &WindowDialogs::DialogCreated, this, &MainWindow::RegisterSecondaryDialog);
    connect(m_dialogs.get(), &WindowDialogs::KeysEdited, this,
            [this] { RefreshCaptions(m_services.config.CachedProfile()); });
    connect(m_dialogs.get(), &WindowDialogs::ProfilesApplied, this, &MainWindow::profilesApplied);
    connect(m_dialogs.get(), &WindowDialogs::HelpRequested, this, &MainWindow::OpenHelp);
    connect(m_tray.get(), &TrayIcon::OpenRequested, this, &MainWindow::Open);
    connect(m_tray.get(), &TrayIcon::AboutRequested, this, &MainWindow::ShowAbout);
    connect(m_tray.get(), &TrayIcon::ExitRequested, this, &MainWindow::ExitRequested);
}

MainWindow::~MainWindow()
{
    // Before the members they draw with and the device they wait for.
    delete m_preview;
    delete m_apply;
    delete m_history;
    if (m_about) {
        delete m_about.data();
    }
}

void MainWindow::Initialise()
{
    SetLayoutFile(QString::fromStdString(m_services.paths.MainSkinFile().string()));
    const QString link = Layout().Screen("Link");
    m_webAddress =
        link.isEmpty()
            ? QUrl::fromLocalFile(QString::fromStdString((m_services.paths.HelpFolder() / "index.html").string()))
            : QUrl::fromUserInput(link);
    layOutControls();
    m_lighting = new view::MainLighting(
        *this, {m_services.link, m_services.config, m_services.texts, m_services.paths,
                [this](int control) { return Control(control); },
                [this] { return m_switcher->SwitchProfile(m_services.config.CurrentProfile()) != 0; }});
    connect(m_lighting, &view::MainLighting::LightingViewChanged, this, [this](bool on) {
        if (!on) {
            RefreshCaptions(m_services.config.CachedProfile());
            applyFlipState();
        }
    });
    m_previewLights = std::make_unique<view::ButtonLights>([this](int control) { return Control(control); });
    m_preview = new view::LightingPreview(*this, *m_previewLights, m_lighting->Controller().State());
    connect(m_lighting, &view::MainLighting::LightingViewChanged, this, [this](bool on) {
        m_rgbLabel->setVisible(on); // its fields belong to the lighting panel
        if (on) {
            (void)m_preview->Start();
        } else {
            m_preview->Stop();
        }
    });
    m_apply =
        new view::ApplyRunner([this] { return imageContext(); }, m_progress,
                              [this](int frame) { return m_progressFrames[static_cast<std::size_t>(frame)]; }, this);
    connect(m_apply, &view::ApplyRunner::RunningChanged, this, &MainWindow::applyRunning);
    connect(m_apply, &view::ApplyRunner::Finished, this, &MainWindow::applyFinished);
    connect(this, &MainWindow::LightingReloadRequested, this, [this] {
        m_lighting->Reload(m_services.config.CachedProfile());
        RefreshCaptions(m_services.config.CachedProfile());
    });
    setUpEditHistory();
    (void)storage::EnsureUserDataFolder(m_services.paths);

    // An empty configuration until a keyboard is read back; Apply stays disabled while nothing changed.
    m_services.config.InstallEmptyConfig();
    m_services.config.MarkUnchanged();
    m_services.config.SetChangedListener(
        [this](bool changed) { skin::GuiThread::Post(this, [this, changed] { setApplyEnabled(changed); }); });
    setApplyEnabled(false);

    setUpKeyboardFocus();
    m_flipState = m_services.settings.Flip();
    applyFlipState();
    setUpTimers();
    m_tray->Create(device::kTrayIconNoKeyboard);
    ApplyLanguageTexts();
}

void MainWindow::loadPictures()
{
    auto picture = [this](const char* name) { return SkinPicture(QString::fromLatin1(name)); };
    m_pictureNormal = picture("main_normal.jpg");
    m_pictureOver = picture("main_over.jpg");
    m_pictureDown = picture("main_down.jpg");
    m_pictureDisable = picture("main_disable.jpg");
    m_arrowPicture = picture("Arrow.jpg");
    m_colour0 = picture("main_color0.jpg");
    m_colour1 = picture("main_color1.jpg");
    for (std::size_t i = 0; i < m_progressFrames.size(); ++i) {
        m_progressFrames[i] = SkinPicture(QStringLiteral("jdt%1.bmp").arg(i + 1));
    }
}

skin::StatePictures MainWindow::picturesOf(PictureSet set) const
{
    const QImage& n = m_pictureNormal;
    const QImage& o = m_pictureOver;
    const QImage& d = m_pictureDown;
    const QImage& x = m_pictureDisable;
    switch (set) {
    case PictureSet::Key:
        return {n, o, d, n, x};
    case PictureSet::Command:
        return {n, o, d, n, n};
    case PictureSet::Apply:
        return {n, o, d, x, n};
    case PictureSet::Link:
        return {n, o, x, n, n};
    case PictureSet::Lock:
        return {n, n, n, n, o};
    case PictureSet::FlipIndicator:
        return {n, n, n, n, x};
    case PictureSet::Version:
        return {n, n, n, n, n};
    }
    return {};
}

ImageButton* MainWindow::addButton(int id, const std::string& layoutKey, PictureSet set)
{
    auto* button = new ImageButton(this);
    button->setObjectName(QString::fromStdString(layoutKey));
    button->setFocusPolicy(Qt::NoFocus);
    // Placed now; its pictures are cut when the window is first shown (LoadPictures).
    Place(button, layoutKey);
    if (skin::SkinLayout::IsHiddenPlacement(button->geometry())) {
        button->setEnabled(false);
        button->hide();
    }
    m_controls[id] = button;
    m_skinKeys[id] = {layoutKey, set};
    return button;
}

void MainWindow::LoadPictures()
{
    if (m_picturesLoaded) {
        return;
    }
    m_picturesLoaded = true;
    LoadSkin();
    loadPictures();
    for (const auto& [id, key] : m_skinKeys) {
        PlaceAndSkin(m_controls[id], key.first, picturesOf(key.second));
    }
    m_lighting->LoadPictures(m_colour0, m_colour1);
    m_rgbLabel->setVisible(m_lighting->LightingViewOn());
    applyFlipState();
    // Every button holds its own part now: the whole-window pictures (3 MB each) are let go. The background
    // stays with the window.
    for (QImage* picture :
         {&m_pictureNormal, &m_pictureOver, &m_pictureDown, &m_pictureDisable, &m_colour0, &m_colour1}) {
        *picture = QImage();
    }
    Pictures().Clear();
    // The decoder's large blocks came from the heap; hand the freed pages back to the system.
    malloc_trim(0);
}

void MainWindow::layOutControls()
{
    for (const model::KeyButton& key : model::KeyButtonTable()) {
        addButton(key.control, model::KeyLayoutKey(key.key), PictureSet::Key);
    }
    for (std::size_t g = 0; g < kGKeyControls.size(); ++g) {
        addButton(kGKeyControls[g], model::GKeyLayoutKey(static_cast<int>(g + 1)), PictureSet::Key);
    }
    addButton(kFnControl, std::string(ids::kFnKey), PictureSet::Key);

    // Picture sets of the buttons that do not use the key set.
    const std::map<int, PictureSet> sets{{kLinkControl, PictureSet::Link},
                                         {kProfileManagerControl, PictureSet::Command},
                                         {kMacroControl, PictureSet::Command},
                                         {kOkControl, PictureSet::Command},
                                         {kCancelControl, PictureSet::Command},
                                         {kHelpControl, PictureSet::Command},
                                         {kCloseControl, PictureSet::Command},
                                         {kMinimiseControl, PictureSet::Command},
                                         {kMenuControl, PictureSet::Command},
                                         {kApplyControl, PictureSet::Apply},
                                         {ids::kLockCaps, PictureSet::Lock},
                                         {ids::kLockNum, PictureSet::Lock},
                                         {ids::kLockScroll, PictureSet::Lock},
                                         {ids::kLockBank, PictureSet::Lock},
                                         {kFlipIndicatorControl, PictureSet::FlipIndicator},
                                         {kVersionControl, PictureSet::Version},
                                         {ids::kNetwork, PictureSet::Version}};
    for (const model::SkinControl& control : ids::kButtons) {
        const auto set = sets.find(control.id);
        addButton(control.id, std::string(control.layoutKey), set != sets.end() ? set->second : PictureSet::Key);
    }
    // The maker's page has no pictures of its own in this skin; it stays out of sight.
    if (ImageButton* network = Control(ids::kNetwork)) {
        network->hide();
    }

    // Buttons that write a text.
    for (int id : {kProfileControls[0], kProfileControls[1], kProfileControls[2], kMacroControl, kDefaultControl,
                   kOkControl, kCancelControl, kApplyControl, kSwitchControl, kProfileManagerControl}) {
        Control(id)->SetTextStyle(false, 10, QString::fromLatin1(kButtonFont), kButtonTextColours);
    }
    ImageButton* version = Control(kVersionControl);
    version->SetTextStyle(false, 8, QString::fromLatin1(kVersionFont), kButtonTextColours);
    version->setText(QString());
    version->setEnabled(false);

    // The arrows beside the flip buttons, cut from Arrow.jpg.
    for (auto [arrow, key] : {std::pair{&m_leftArrow, "LEFT_ARROW"}, std::pair{&m_rightArrow, "RIGHT_ARROW"}}) {
        *arrow = new ImageButton(this);
        (*arrow)->setObjectName(QString::fromLatin1(key));
        (*arrow)->setFocusPolicy(Qt::NoFocus);
        Place(*arrow, key);
        (*arrow)->setEnabled(false);
    }

    // Labels the language texts fill.
    auto label = [this](const char* key, const char* name) {
        auto* widget = new QLabel(this);
        widget->setObjectName(QString::fromLatin1(name));
        widget->setStyleSheet(QStringLiteral("color: #e6e6e6; background: transparent;"));
        Place(widget, key);
        return widget;
    };
    m_reportRateLabel = label("CONTROL_UsbStatic", "reportRateLabel");
    m_rgbLabel = label("CONTROL_RGBStatic", "rgbLabel");
    m_lightingLabel = label("CONTROL_DengStatic", "lightingLabel");
    m_progress = label("CONTROL_JDTStatic", "progressPicture");
    m_progress->hide();

    // A click on a key or G-key paints it (lighting view), flips its light (colour state) or opens the key-setting
    // editor for it; Fn only paints. The macro button opens the editor's macro form.
    auto keyClick = [this](ImageButton* button, int control, model::KeyCode code) {
        connect(button, &QAbstractButton::clicked, this, [this, button, control, code] {
            m_lighting->KeyClicked(control, [this, code, button] { openEditorForKey(code, button); });
            m_history->Commit(view::EditStep::Kind::KeyClick);
        });
    };
    for (const model::KeyButton& key : model::KeyButtonTable()) {
        keyClick(Control(key.control), key.control, key.key);
    }
    for (std::size_t g = 0; g < kGKeyControls.size(); ++g) {
        keyClick(Control(kGKeyControls[g]), kGKeyControls[g], model::GKeyCode(static_cast<unsigned>(g), 0));
    }
    keyClick(Control(kFnControl), kFnControl, 0);
    connect(Control(kSwitchControl), &QAbstractButton::clicked, this,
            [this] { m_lighting->Keys().ToggleSwitchState(); });
    connect(Control(kDefaultControl), &QAbstractButton::clicked, this, &MainWindow::resetToDefault);
    connect(Control(kMacroControl), &QAbstractButton::clicked, this, [this] {
        ImageButton* button = Control(kMacroControl);
        m_dialogs->OpenMacroForm(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
    });
    connect(Control(kProfileManagerControl), &QAbstractButton::clicked, this,
            [this] { m_dialogs->OpenProfileManager(m_services.config.CachedProfile()); });

    // What the window's own buttons do.
    connect(Control(kCloseControl), &QAbstractButton::clicked, this, &MainWindow::ExitRequested);
    connect(Control(kMinimiseControl), &QAbstractButton::clicked, this, [this] { showMinimized(); });
    connect(Control(kHelpControl), &QAbstractButton::clicked, this, &MainWindow::OpenHelp);
    connect(Control(kLinkControl), &QAbstractButton::clicked, this, [this] { openAddress(m_webAddress); });
    connect(Control(kOkControl), &QAbstractButton::clicked, this, &MainWindow::accept);
    connect(Control(kCancelControl), &QAbstractButton::clicked, this, &MainWindow::reject);
    connect(Control(kApplyControl), &QAbstractButton::clicked, this, [this] { (void)startApply(); });
    connect(Control(kMenuControl), &QAbstractButton::clicked, this, &MainWindow::showButtonMenu);
    for (std::size_t p = 0; p < kProfileControls.size(); ++p) {
        connect(Control(kProfileControls[p]), &QAbstractButton::clicked, this,
                [this, p] { switchToProfile(static_cast<int>(p)); });
    }
    for (int flip : {kFlip1Control, kFlip2Control}) {
        connect(Control(flip), &QAbstractButton::clicked, this, [this] {
            m_flipState = m_flipState == 0 ? 1 : 0;
            (void)m_services.settings.SetFlip(m_flipState);
            applyFlipState();
        });
    }

    // A child of the window, so that Wayland places it as a popup of the window whatever has the focus.
    m_buttonMenu = std::make_unique<QMenu>(this);
    m_buttonMenu->setObjectName(QStringLiteral("buttonMenu"));
    QAction* restoreAction = m_buttonMenu->addAction(QString());
    restoreAction->setObjectName(QStringLiteral("restoreAction"));
    QAction* backupAction = m_buttonMenu->addAction(QString());
    backupAction->setObjectName(QStringLiteral("backupAction"));
    connect(restoreAction, &QAction::triggered, this, &MainWindow::restore);
    connect(backupAction, &QAction::triggered, this, &MainWindow::backup);
}

void MainWindow::setUpTimers()
{
    auto make = [this](int id, int interval, bool singleShot) {
        auto* timer = new QTimer(this);
        timer->setObjectName(QString::number(id));
        timer->setInterval(interval);
        timer->setSingleShot(singleShot);
        m_timers[id] = timer;
        return timer;
    };
    QTimer* lighting = make(kReloadLightingTimer, 0, true);
    connect(lighting, &QTimer::timeout, this, [this, lighting] {
        if (m_apply->IsRunning()) {
            lighting->start(50); // after the Apply: its reads would interleave with the Apply's writes
            return;
        }
        ReloadLighting();
    });
    QTimer* follow = make(kProfileFollowTimer, 0, true);
    connect(follow, &QTimer::timeout, this, [this, follow] {
        if (m_apply->IsRunning()) {
            follow->start(50); // after the Apply: a switch now would interleave with it
            return;
        }
        if (m_switcher->FollowKeyboardProfile(m_services.link) != 0) {
            m_history->Clear();
        }
        showProfileButtons();
    });
}

ImageButton* MainWindow::Control(int id) const
{
    auto found = m_controls.find(id);
    return found != m_controls.end() ? found->second : nullptr;
}

QTimer* MainWindow::Timer(int id) const
{
    auto found = m_timers.find(id);
    // The Apply progress (1050) and the preview (1052) keep their own timers.
    return found != m_timers.end() ? found->second : findChild<QTimer*>(QString::number(id));
}

void MainWindow::applyFlipState()
{
    for (int id : kFKeyControls) {
        if (ImageButton* key = Control(id); key != nullptr && !skin::SkinLayout::IsHiddenPlacement(key->geometry())) {
            key->setEnabled(m_flipState == 0);
        }
    }
    for (int id : kDKeyControls) {
        if (ImageButton* key = Control(id); key != nullptr && !skin::SkinLayout::IsHiddenPlacement(key->geometry())) {
            key->setEnabled(m_flipState == 1);
        }
    }
    if (ImageButton* indicator = Control(kFlipIndicatorControl)) {
        indicator->SetChecked(m_flipState == 1);
    }
    const char* left = m_flipState == 1 ? "UP_ARROW_LEFT1" : "DOWN_ARROW_LEFT1";
    const char* right = m_flipState == 1 ? "UP_ARROW_RIGHT1" : "DOWN_ARROW_RIGHT1";
    const skin::StatePictures arrow{m_arrowPicture, m_arrowPicture, m_arrowPicture, m_arrowPicture, m_arrowPicture};
    if (m_leftArrow != nullptr) {
        m_leftArrow->SetPictures(Layout().Offset(left), arrow);
        m_rightArrow->SetPictures(Layout().Offset(right), arrow);
    }
}

void MainWindow::ApplyLanguageTexts()
{
    const i18n::TextSource& texts = m_services.texts;
    namespace keys = i18n::keys;
    setWindowTitle(qtText(texts.Text(keys::kMainCaption)));
    if (m_about) {
        m_about->ApplyTexts();
    }
    Control(kMinimiseControl)->setToolTip(qtText(texts.Text(keys::kMainMinimizePrompt)));
    Control(kMenuControl)->setToolTip(qtText(texts.Text(keys::kMainMenuPrompt)));
    Control(kCloseControl)->setToolTip(qtText(texts.Text(keys::kMainClosePrompt)));
    Control(kHelpControl)->setToolTip(qtText(texts.Text(keys::kMainHelpPrompt)));
    m_rgbLabel->setText(QStringLiteral("RGB"));
    m_reportRateLabel->setText(qtText(texts.LightText("Usb")));
    m_lightingLabel->setText(qtText(texts.LightText("Deng")));
    Control(kProfileControls[0])->setText(qtText(texts.Text(keys::kProfile1)));
    Control(kProfileControls[1])->setText(qtText(texts.Text(keys::kProfile2)));
    Control(kProfileControls[2])->setText(qtText(texts.Text(keys::kProfile3)));
    Control(kMacroControl)->setText(qtText(texts.Text(keys::kProfileMacro)));
    Control(kProfileManagerControl)->setText(qtText(texts.Text(keys::kProfileManagerButton)));
    Control(kDefaultControl)->setText(qtText(texts.Text(keys::kProfileDefault)));
    Control(kOkControl)->setText(qtText(texts.Text(keys::kProfileOk)));
    Control(kCancelControl)->setText(qtText(texts.Text(keys::kProfileCancle)));
    Control(kApplyControl)->setText(qtText(texts.Text(keys::kProfileApply)));
    m_lighting->ApplyLanguageTexts(); // the panel, and the switch button's text of its state
    const QList<QAction*> menu = m_buttonMenu->actions();
    menu[0]->setText(qtText(texts.Text(keys::kMenu1)));
    menu[1]->setText(qtText(texts.Text(keys::kMenu2)));
    m_history->ApplyLanguageTexts();
    m_tray->ApplyTexts();
    // What a screen reader says for each control the keyboard reaches: its text, or its tool-tip.
    for (int id : kFocusOrder) {
        if (ImageButton* button = Control(id)) {
            button->setAccessibleName(button->text().isEmpty() ? button->toolTip() : button->text());
        }
    }
}

void MainWindow::setUpKeyboardFocus()
{
    // Tab walks the window's commands in reading order; the key buttons stay out of the chain (their own
    // assignments are reached through the editor).
    QWidget* previous = nullptr;
    for (int id : kFocusOrder) {
        ImageButton* button = Control(id);
        if (button == nullptr || skin::SkinLayout::IsHiddenPlacement(button->geometry())) {
            continue;
        }
        button->setFocusPolicy(Qt::StrongFocus);
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, button);
        }
        previous = button;
    }
}

// ---- Opening, hiding, closing -----------------------------------------------------------------------------------

void MainWindow::Open()
{
    if (!m_services.state.ReportedConnected()) {
        // Shown once the caller (a tray click, another start of the program) has had its answer: a box must not
        // hold up a D-Bus call or a waiting start. An identical box already on screen is only raised.
        skin::GuiThread::Post(this, [this] { m_services.prompts.Show(i18n::keys::kMainNoDevicePrompt); });
        return;
    }
    LoadPictures();
    if (windowFlags().testFlag(Qt::Tool)) {
        setWindowFlag(Qt::Tool, false); // a taskbar button from now on
    }
    showNormal();
    raise();
    activateWindow();
    // Off the window's thread: a keyboard that does not answer must not freeze the window it opens.
    device::CommandLink& link = m_services.link;
    m_deviceJobs.Post([&link] {
        device::DeviceInfoBlock block{};
        (void)link.ReadDeviceInfo(block); // the answer is not used
    });
}

void MainWindow::StopDeviceWork()
{
    m_deviceJobs.Stop();
    m_restoreSending = false; // the program is ending: no box for it
    m_apply->Wait();
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Enter and the keypad's Enter apply and hide, as OK does; the buttons are not push buttons, so the dialog's
    // default-button handling never sees them.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        accept();
        return;
    }
    if (event->key() == Qt::Key_Enter && event->modifiers() == Qt::KeypadModifier) {
        accept();
        return;
    }
    skin::SkinnedDialog::keyPressEvent(event);
}

void MainWindow::accept()
{
    (void)startApply(); // goes on while the window is hidden
    hide();
}

void MainWindow::reject()
{
    hide();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}

void MainWindow::showEvent(QShowEvent* event)
{
    skin::SkinnedDialog::showEvent(event);
    (void)m_preview->Start(); // runs only with the lighting view on
}

void MainWindow::hideEvent(QHideEvent* event)
{
    skin::SkinnedDialog::hideEvent(event);
    m_preview->Stop();
}

bool MainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        OpenHelp();
        return true;
    }
    return skin::SkinnedDialog::event(event);
}

QUrl MainWindow::helpAddress() const
{
    return QUrl::fromLocalFile(
        QString::fromStdString(skin::HelpPage(m_services.paths.HelpFolder(), m_services.languageId).string()));
}

void MainWindow::OpenHelp()
{
    openAddress(helpAddress());
}

void MainWindow::openAddress(const QUrl& url)
{
    // The address comes from a skin file: only web pages and local HTML pages are opened, never a program.
    if (skin::UrlOpener::IsAllowed(url)) {
        m_openUrl(url);
    }
}

void MainWindow::ShowAbout()
{
    if (!m_about) {
        m_about = new AboutBox(m_services.texts, m_webAddress.toString());
    }
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

AboutBox* MainWindow::About() const
{
    return m_about.data();
}

void MainWindow::RegisterSecondaryDialog(QDialog* dialog)
{
    m_secondaryDialogs.append(QPointer<QDialog>(dialog));
}

void MainWindow::CloseSecondaryDialogs()
{
    if (m_about) {
        delete m_about.data();
    }
    for (const QPointer<QDialog>& dialog : m_secondaryDialogs) {
        if (dialog && dialog->isVisible()) {
            dialog->reject();
        }
    }
    m_secondaryDialogs.removeAll(QPointer<QDialog>());
}

void MainWindow::PrepareExit()
{
    hide();
    CloseSecondaryDialogs();
    for (auto& [id, timer] : m_timers) {
        timer->stop();
    }
    m_tray->Remove();
    m_services.config.SetChangedListener({});
    m_services.config.MarkUnchanged();
}

// ---- Device events ------------------------------------------------------------------------------------------

model::DeviceImageContext MainWindow::imageContext()
{
    return model::DeviceImageContext{m_services.config,
                                     m_services.link,
                                     m_services.state.Keyboard(),
                                     m_services.prompts,
                                     m_services.texts,
                                     m_services.paths.ProfileFile(),
                                     [this] { return storage::EnsureUserDataFolder(m_services.paths); },
                                     {}};
}

void MainWindow::LoadConnectedKeyboard()
{
    m_services.prompts.Dismiss(i18n::keys::kMainNoDevicePrompt); // the keyboard is here now
    model::DeviceImageContext context = imageContext();
    (void)transfer::LoadFromKeyboard(context, false);
    showProfileButtons();
    emit LightingReloadRequested();
    m_lighting->RestoreLightingView(); // as it was left when the program last ran
    m_history->Clear();
}

void MainWindow::HandleRemoval()
{
    CloseSecondaryDialogs();
    hide();
    m_history->Clear();
}

void MainWindow::StartLightingReload()
{
    Timer(kReloadLightingTimer)->start();
}

void MainWindow::StartProfileFollow()
{
    Timer(kProfileFollowTimer)->start();
}

void MainWindow::ShowTrayIcon(int iconId)
{
    m_tray->SetIcon(iconId);
}

// ---- Profiles and Apply -----------------------------------------------------------------------------------------

bool MainWindow::EditorOpen() const
{
    return m_dialogs->EditorOpen();
}

editor::CompositeEditor& MainWindow::Editor()
{
    return m_dialogs->Editor();
}

editor::ProfileManagerDialog* MainWindow::ProfileManager() const
{
    return m_dialogs->ProfileManager();
}

void MainWindow::openEditorForKey(model::KeyCode code, const skin::ImageButton* button)
{
    m_dialogs->OpenEditorForKey(code, QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
}

void MainWindow::RefreshCaptions(int profile)
{
    view::ShowKeyCaptions([this](int control) { return Control(control); }, m_services.config, m_services.texts,
                          profile);
}

bool MainWindow::ManagerOpen() const
{
    return editor::ProfileManagerDialog::OpenCount() > 0;
}

bool MainWindow::ManagerApplyEnabled() const
{
    return m_dialogs->ManagerApplyEnabled();
}

void MainWindow::ShowManagerProfile(int profile)
{
    m_dialogs->ShowManagerProfile(profile);
    m_history->Clear();
}

void MainWindow::profilesApplied(int profile)
{
    if (profile >= 0 && m_services.config.SetCurrentProfile(profile) != 1) {
        m_services.prompts.Show(i18n::keys::kProfileSwitchFailed, {std::to_string(profile + 1)});
    }
    model::DeviceImageContext context = imageContext();
    (void)transfer::LoadFromKeyboard(context, false);
    showProfileButtons();
    m_services.config.MarkUnchanged();
    setApplyEnabled(false);
    emit LightingReloadRequested();
    m_history->Clear();
}

void MainWindow::ApplyChanges()
{
    // Asked for by a profile switch: the edits reach the old profile before the switch goes on.
    if (!m_apply->IsRunning()) {
        m_sendingAllProfiles = m_allProfilesPending;
    }
    (void)m_apply->ApplyAndWait(m_sendingAllProfiles);
}

void MainWindow::applyRunning(bool running)
{
    // While the keyboard is written the window takes no edits.
    for (int id : {kDefaultControl, kMenuControl, kMacroControl, kProfileManagerControl, kSwitchControl}) {
        Control(id)->setEnabled(!running);
    }
    for (int id : kProfileControls) {
        Control(id)->setEnabled(!running);
    }
    for (const model::KeyButton& key : model::KeyButtonTable()) {
        Control(key.control)->setAttribute(Qt::WA_TransparentForMouseEvents, running);
    }
    for (int id : kGKeyControls) {
        Control(id)->setAttribute(Qt::WA_TransparentForMouseEvents, running);
    }
    // Nor does the lighting reach the keyboard meanwhile: its writes would land inside the Apply's.
    Control(kFnControl)->setAttribute(Qt::WA_TransparentForMouseEvents, running);
    m_lighting->Panel().SetLocked(running);
    setApplyEnabled(!running && m_services.config.IsChanged());
    m_history->SetBlocked(running);
}

void MainWindow::RefreshKeyButtons(int profile)
{
    for (std::size_t p = 0; p < kProfileControls.size(); ++p) {
        Control(kProfileControls[p])->SetChecked(static_cast<int>(p) == profile);
    }
    RefreshCaptions(profile);
}

void MainWindow::ReloadLighting()
{
    emit LightingReloadRequested();
}

void MainWindow::showProfileButtons()
{
    RefreshKeyButtons(m_services.config.CachedProfile());
}

void MainWindow::switchToProfile(int profile)
{
    // Any profile button closes the lighting view; the same profile again only reads the lighting again.
    if (m_lighting->LightingViewOn()) {
        m_lighting->Panel().SetLightingView(false);
    }
    if (m_services.config.CurrentProfile() == profile) {
        emit LightingReloadRequested();
        return;
    }
    // The switcher redraws the view from the profile the keyboard ends up on, and says so when that is not the
    // one asked for; a refused switch (an editor open) leaves the buttons showing the profile of before.
    const int switched = m_switcher->SwitchProfile(profile);
    m_history->Clear();
    if (switched == 0) {
        if (m_services.config.CachedProfile() != model::kNoProfile) {
            RefreshKeyButtons(m_services.config.CachedProfile());
        }
        return;
    }
    m_lighting->Keys().SetSwitchState(0); // a new profile starts in the function state
    emit LightingReloadRequested();
}

void MainWindow::resetToDefault()
{
    model::DeviceImageContext context = imageContext();
    const bool reset = transfer::ResetProfileToDefault(context, [this] {
        RefreshCaptions(m_services.config.CachedProfile());
        if (m_lighting->LightingViewOn()) {
            m_lighting->Controller().RestoreDefaults();
        }
        m_lighting->Controller().SetReportRate(0);
        m_lighting->Panel().Show();
    });
    m_history->Commit(view::EditStep::Kind::Default);
    if (reset) {
        (void)startApply();
    }
}

void MainWindow::setApplyEnabled(bool enabled)
{
    if (ImageButton* apply = Control(kApplyControl); apply != nullptr) {
        apply->setEnabled(enabled && !skin::SkinLayout::IsHiddenPlacement(apply->geometry()));
    }
}

// ---- Backup and restore ---------------------------------------------------------------------------------------

void MainWindow::showButtonMenu()
{
    // Dropped below its button, like any menu button's menu.
    ImageButton* button = Control(kMenuControl);
    m_buttonMenu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void MainWindow::backup()
{
    const QString file = skin::FileDialogs::GetSaveFileName(
        this, QString(), QString::fromStdString(m_services.paths.UserDataFolder().string()),
        skin::ProfileFileFilter(m_services.texts), QString::fromLatin1(skin::kProfileFileSuffix));
    if (!file.isEmpty()) {
        (void)transfer::BackupToFile(m_services.config, file.toStdString());
    }
}

void MainWindow::restore()
{
    const QString file = skin::FileDialogs::GetOpenFileName(
        this, QString(), QString::fromStdString(m_services.paths.UserDataFolder().string()),
        skin::ProfileFileFilter(m_services.texts));
    if (file.isEmpty()) {
        return;
    }
    transfer::ProfileImport import = transfer::ReadProfileImport(file.toStdString(), m_services.prompts);
    if (import.fault != transfer::ProfileFault::None) {
        return; // said so; nothing changed
    }
    // The file replaces the configuration here; the three profiles then go to the keyboard on the Apply worker,
    // with the progress picture, and the configuration stays pending unless they all arrive.
    transfer::RestoreActions actions;
    actions.refreshView = [this] { showProfileButtons(); };
    const transfer::RestoreOutcome outcome =
        transfer::RestoreProfile(m_services.config, std::move(import.content), m_services.paths.ProfileFile(), actions);
    m_history->Commit(view::EditStep::Kind::Restore);
    // Every profile changed: until an Apply has sent all three, each Apply sends all three.
    m_allProfilesPending = true;
    m_restoreSending = outcome && startApply();
    if (!m_restoreSending) {
        m_services.prompts.Show(i18n::keys::kMainRestoreNotSent);
    }
}

void MainWindow::applyFinished(int result)
{
    if (result == view::ApplyRunner::Applied && std::exchange(m_sendingAllProfiles, false)) {
        m_allProfilesPending = false;
    }
    if (std::exchange(m_restoreSending, false) && result != view::ApplyRunner::Applied) {
        m_services.prompts.Show(i18n::keys::kMainRestoreNotSent);
    }
}

bool MainWindow::startApply()
{
    m_sendingAllProfiles = m_allProfilesPending;
    return m_apply->Start(m_sendingAllProfiles);
}

// ---- Undo and redo ---------------------------------------------------------------------------------------------

void MainWindow::setUpEditHistory()
{
    m_history = new view::EditHistory({m_services.config, *m_lighting, m_services.texts,
                                       [this] { RefreshCaptions(m_services.config.CachedProfile()); }},
                                      *this);
    // After the handler that reads the lighting again: what it read is the new starting point.
    connect(this, &MainWindow::LightingReloadRequested, m_history, &view::EditHistory::Rebase);
    // Switching the lighting view on re-activates the profile, which may discard the unsent edits.
    connect(m_lighting, &view::MainLighting::LightingViewChanged, m_history, &view::EditHistory::ClearIfReplaced);
    connect(m_dialogs.get(), &WindowDialogs::KeySettingApplied, m_history,
            [this] { m_history->Commit(view::EditStep::Kind::KeySetting); });
    // Undoing or redoing a Restore changes every profile: the next Apply sends all three.
    connect(&m_history->Stack(), &QUndoStack::indexChanged, this, [this] {
        const QUndoStack& stack = m_history->Stack();
        for (int i = 0; i < stack.count(); ++i) {
            const auto* step = dynamic_cast<const view::EditStep*>(stack.command(i));
            if (step != nullptr && step->StepKind() == view::EditStep::Kind::Restore) {
                m_allProfilesPending = true;
            }
        }
    });
    m_buttonMenu->addSeparator();
    m_buttonMenu->addAction(m_history->UndoAction());
    m_buttonMenu->addAction(m_history->RedoAction());
}

} // namespace keyvane::app
