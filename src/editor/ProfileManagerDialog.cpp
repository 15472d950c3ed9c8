/*
 * Builds the skinned profile manager and keeps its table rows in step with m_rowFiles: table row i
 * shows m_rowFiles[i]. The constructor loads the skin, lays out the buttons, the title and the
 * list, then appends the three fixed rows. The tick on rows 0-2 lives in m_ticked, and showTicks
 * copies it onto the check boxes; m_updatingTicks keeps onItemChanged from reacting to those
 * programmatic changes. Add, Load and Delete change the rows and enable Apply, while Apply and OK
 * store the row list and emit ApplyRequested. A file-wide counter tracks how many dialogs are
 * open.
 */
#include "editor/ProfileManagerDialog.h"

#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>

#include <system_error>

#include "i18n/Prompts.h"
#include "i18n/TextKeys.h"
#include "i18n/TextSource.h"
#include "model/ConfigBlock.h"
#include "model/SkinControls.h"
#include "skin/FileDialogs.h"
#include "skin/ImageButton.h"
#include "storage/AtomicFile.h"
#include "storage/PathTable.h"
#include "storage/SettingsStore.h"
#include "transfer/ProfileFile.h"

namespace keyvane::editor {

namespace ids = model::profile_manager;
using skin::ImageButton;

namespace {

// Each dialog adds one on construction and removes it once, in done or in the destructor,
// whichever runs first; m_counted blocks the second removal.
int g_openCount = 0;

// Pixel widths of the active, name and folder columns; the last column also stretches.
constexpr int kColumnWidths[] = {60, 120, 230};
constexpr const char* kFont = "Arial Unicode MS";
const QColor kLabelColour(228, 228, 228);
// Button texts: white, orange under the mouse, a lighter orange pressed, grey when disabled.
const std::array<QColor, ImageButton::kTextStateCount> kButtonTextColours{
    QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0x82, 0x00), QColor(0xFF, 0x9B, 0x04), QColor(0x7F, 0x7F, 0x7F),
    QColor(0xFF, 0xFF, 0xFF)};
// The button pictures carry a glyph at their left; the text keeps clear of it.
constexpr int kGlyphMargin = 26;

// Goes through QFile's local 8-bit file name encoding, so names with non-ASCII bytes survive a
// round trip through ToPath.
QString ToQString(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

std::filesystem::path ToPath(const QString& text)
{
    return std::filesystem::path(QFile::encodeName(text).toStdString());
}

QString Text(const i18n::TextSource& texts, std::string_view key)
{
    return QString::fromStdString(texts.Text(key));
}

} // namespace

ProfileManagerDialog::ProfileManagerDialog(const Services& services, int currentProfile, QWidget* parent)
    : skin::SkinnedDialog(parent), m_services(services)
{
    ++g_openCount;
    m_counted = true;
    setObjectName(QStringLiteral("ProfileManager"));
    // The layout file is set and the skin loaded before layOut, which places each control by its
    // layout key.
    SetLayoutFile(ToQString(services.paths.SkinFolder() / "Profile.ini"));
    LoadSkin();
    layOut();
    // All three fixed rows show the same per-user profile file; only their row index, which is the
    // profile number, tells them apart.
    for (int row = 0; row < kFixedRows; ++row)
        appendRow(services.paths.ProfileFile());
    // appendRow ran while m_ticked was still -1, so the tick is set only here; any other value
    // leaves every row unticked.
    if (currentProfile >= 0 && currentProfile < kFixedRows) {
        m_ticked = currentProfile;
        showTicks();
    }
    // Filling the rows does not count as a change.
    setApplyEnabled(false);
    ApplyLanguageTexts();
}

ProfileManagerDialog::~ProfileManagerDialog()
{
    if (m_counted) {
        m_counted = false;
        --g_openCount;
    }
}

int ProfileManagerDialog::OpenCount()
{
    return g_openCount;
}

void ProfileManagerDialog::layOut()
{
    const skin::StatePictures pictures{SkinPicture(QStringLiteral("Profile_normal.jpg")),
                                       SkinPicture(QStringLiteral("Profile_over.jpg")),
                                       SkinPicture(QStringLiteral("Profile_down.jpg")),
                                       {},
                                       {}};
    // Creates one image button per entry of kButtons, all sharing the same state pictures.
    // m_buttons maps each control id to its button, and Control, IsApplyEnabled and
    // ApplyLanguageTexts rely on that map.
    for (const model::SkinControl& control : ids::kButtons) {
        auto* button = new ImageButton(this);
        button->setObjectName(QString::fromLatin1(control.layoutKey.data(), qsizetype(control.layoutKey.size())));
        button->setFocusPolicy(Qt::NoFocus);
        PlaceAndSkin(button, control.layoutKey, pictures);
        button->SetTextStyle(false, 10, QString::fromLatin1(kFont), kButtonTextColours);
        button->SetTextMargins(QMargins(kGlyphMargin, 0, 0, 0));
        m_buttons[control.id] = button;
    }
    // The lambdas drop the clicked(bool) argument and the commands' return values.
    connect(m_buttons[ids::kAdd], &QAbstractButton::clicked, this, [this] { AddProfile(); });
    connect(m_buttons[ids::kLoad], &QAbstractButton::clicked, this, [this] { LoadProfile(); });
    connect(m_buttons[ids::kDelete], &QAbstractButton::clicked, this, [this] { DeleteProfile(); });
    connect(m_buttons[ids::kApply], &QAbstractButton::clicked, this, [this] { ApplyProfiles(); });
    connect(m_buttons[ids::kOk], &QAbstractButton::clicked, this, &ProfileManagerDialog::accept);
    connect(m_buttons[ids::kCancel], &QAbstractButton::clicked, this, &ProfileManagerDialog::reject);

    m_title = new QLabel(this);
    m_title->setObjectName(QString::fromLatin1(ids::kTitleKey.data(), qsizetype(ids::kTitleKey.size())));
    Place(m_title, ids::kTitleKey);
    QFont titleFont(QString::fromLatin1(kFont));
    titleFont.setPointSizeF(12);
    m_title->setFont(titleFont);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, kLabelColour);
    m_title->setPalette(titlePalette);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Three columns and no rows yet; rows are added only by appendRow.
    m_list = new QTableWidget(0, 3, this);
    m_list->setObjectName(QString::fromLatin1(ids::kListKey.data(), qsizetype(ids::kListKey.size())));
    Place(m_list, ids::kListKey);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Ticking goes through the check box in the active column, never through editing text.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setWordWrap(false);
    m_list->setTextElideMode(Qt::ElideMiddle);
    for (int column = 0; column < 3; ++column)
        m_list->setColumnWidth(column, kColumnWidths[column]);
    // The list sits on the skin's dark panel.
    m_list->setStyleSheet(QStringLiteral(
        "QTableWidget { background: #1b1c1f; color: #e4e4e4; gridline-color: #3a3b40; border: 1px solid #3a3b40;"
        " selection-background-color: #5a3a12; selection-color: #ffffff; }"
        "QTableWidget::indicator { width: 12px; height: 12px; border: 1px solid #9a9ba0; background: #26272b; }"
        "QTableWidget::indicator:checked { border: 1px solid #ff8200; background: #ff8200; }"
        "QHeaderView::section { background: #26272b; color: #e4e4e4; border: 0; border-right: 1px solid #3a3b40;"
        " border-bottom: 1px solid #3a3b40; padding: 2px 4px; }"));
    // Fires for every item change, including those made by appendRow and showTicks;
    // m_updatingTicks filters those out.
    connect(m_list, &QTableWidget::itemChanged, this, &ProfileManagerDialog::onItemChanged);
}

void ProfileManagerDialog::ApplyLanguageTexts()
{
    const i18n::TextSource& texts = m_services.texts;
    const QString title = Text(texts, i18n::keys::kProfileManagerTitle);
    setWindowTitle(title);
    m_title->setText(title);
    m_list->setHorizontalHeaderLabels({Text(texts, i18n::keys::kProfileListActive),
                                       Text(texts, i18n::keys::kProfileListName),
                                       Text(texts, i18n::keys::kProfileListPath)});
    const std::pair<int, std::string_view> captions[] = {
        {ids::kAdd, i18n::keys::kProfileAdd},       {ids::kLoad, i18n::keys::kProfileLoad},
        {ids::kDelete, i18n::keys::kProfileDelete}, {ids::kOk, i18n::keys::kProfileOk},
        {ids::kCancel, i18n::keys::kProfileCancle}, {ids::kApply, i18n::keys::kProfileApply}};
    for (const auto& [id, key] : captions)
        m_buttons[id]->setText(Text(texts, key));
}

skin::ImageButton* ProfileManagerDialog::Control(int id) const
{
    const auto found = m_buttons.find(id);
    return found == m_buttons.end() ? nullptr : found->second;
}

// ---- rows ----------------------------------------------------------------------------------------------------

void ProfileManagerDialog::appendRow(const std::filesystem::path& file)
{
    // The new row goes last, so its index equals the size of m_rowFiles before the push below.
    const int row = m_list->rowCount();
    // Setting items and check states emits itemChanged; this flag makes onItemChanged ignore those
    // emissions.
    m_updatingTicks = true;
    m_list->insertRow(row);
    auto* active = new QTableWidgetItem;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only rows 0-2 get a check box. An added row's active cell has no check state at all.
    if (row < kFixedRows) {
        flags |= Qt::ItemIsUserCheckable;
        active->setCheckState(row == m_ticked ? Qt::Checked : Qt::Unchecked);
    }
    active->setFlags(flags);
    m_list->setItem(row, kActiveColumn, active);
    auto* name = new QTableWidgetItem(ToQString(file.stem()));
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    m_list->setItem(row, kNameColumn, name);
    // Example: "/home/u/work.kvp" shows the name "work" and the folder "/home/u/", with the full
    // path as tooltip. The slash is added only when the parent path lacks one.
    QString folder = ToQString(file.parent_path());
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    auto* path = new QTableWidgetItem(folder);
    path->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    path->setToolTip(ToQString(file));
    m_list->setItem(row, kFolderColumn, path);
    m_updatingTicks = false;
    // The file is pushed after the table row, so RowCount, which reads m_rowFiles, counts the row
    // only once it is complete.
    m_rowFiles.push_back(file);
}

void ProfileManagerDialog::showTicks()
{
    m_updatingTicks = true;
    // Rewrites every check box from m_ticked, which also undoes a click that SetRowTicked refused.
    for (int row = 0; row < m_list->rowCount(); ++row) {
        QTableWidgetItem* item = m_list->item(row, kActiveColumn);
        if (!item)
            continue;
        if (row < kFixedRows)
            item->setCheckState(row == m_ticked ? Qt::Checked : Qt::Unchecked);
        else if (item->data(Qt::CheckStateRole).isValid())
            item->setData(Qt::CheckStateRole, QVariant()); // an added row has no tick to give
    }
    m_updatingTicks = false;
}

void ProfileManagerDialog::onItemChanged(QTableWidgetItem* item)
{
    // Only user clicks in the active column reach SetRowTicked.
    if (m_updatingTicks || !item || item->column() != kActiveColumn)
        return;
    SetRowTicked(item->row(), item->checkState() == Qt::Checked);
}

bool ProfileManagerDialog::SetRowTicked(int row, bool ticked)
{
    // Only the keyboard's three profiles can be made active.
    if (row < 0 || row >= std::min(kFixedRows, RowCount())) {
        // Example with 5 rows: rows 0-2 pass, while row 3 or -1 is refused and the boxes are
        // restored. With only 2 rows, row 2 is refused too.
        showTicks();
        return false;
    }
    const int before = m_ticked;
    // Ticking makes this row the only ticked one. Unticking clears m_ticked only when this row
    // held the tick.
    if (ticked)
        m_ticked = row;
    else if (m_ticked == row)
        m_ticked = -1;
    showTicks();
    // Example with m_ticked 1: ticking row 1 again returns false and leaves Apply as it was, while
    // ticking row 2 returns true and enables Apply.
    if (m_ticked == before)
        return false;
    setApplyEnabled(true);
    return true;
}

int ProfileManagerDialog::SelectedRow() const
{
    const QList<QTableWidgetSelectionRange> ranges = m_list->selectedRanges();
    // Whole rows are selected one at a time, so the first range's top row is the selected row.
    return ranges.isEmpty() ? -1 : ranges.front().topRow();
}

void ProfileManagerDialog::SelectRow(int row)
{
    if (row < 0 || row >= RowCount())
        m_list->clearSelection();
    else
        m_list->selectRow(row);
}

void ProfileManagerDialog::ShowProfile(int profile)
{
    // Values outside 0-2, such as -1, leave no row ticked. Apply is disabled because the shown
    // state now matches the switch made elsewhere.
    m_ticked = profile >= 0 && profile < kFixedRows ? profile : -1;
    showTicks();
    setApplyEnabled(false);
}

bool ProfileManagerDialog::IsApplyEnabled() const
{
    return m_buttons.at(ids::kApply)->isEnabled();
}

void ProfileManagerDialog::setApplyEnabled(bool enabled)
{
    m_buttons.at(ids::kApply)->setEnabled(enabled);
}

// ---- commands ------------------------------------------------------------------------------------------------

std::vector<std::uint8_t> ProfileManagerDialog::NewProfileFileBytes()
{
    // Produces an empty configuration with its header rewritten, serialised with no macros and no
    // texts.
    model::ConfigBlock block = model::NewEmptyConfig();
    block.RewriteFileHeader(0, 0);
    return transfer::SerializeProfile(block, {}, {});
}

bool ProfileManagerDialog::AddProfile()
{
    // The proposed file is the PROFILE_NEW text inside the per-user folder, and the profile export
    // extension is passed as the default suffix.
    const std::filesystem::path initial =
        m_services.paths.UserDataFolder() / ToPath(Text(m_services.texts, i18n::keys::kProfileNew));
    const QString chosen = skin::FileDialogs::GetSaveFileName(
        this, {}, ToQString(initial), skin::FileDialogs::FilterFromPipes(kFileFilter),
        QString::fromLatin1(transfer::kProfileExportExtension.data(),
                            qsizetype(transfer::kProfileExportExtension.size())));
    if (chosen.isEmpty())
        return false;
    const std::filesystem::path file = ToPath(chosen);
    std::error_code error;
    // The file is written before any row is added. On failure the prompt shows the path and the
    // error text, or "unknown error" when the error code was left empty.
    if (!storage::WriteFileAtomically(file, NewProfileFileBytes(), error)) {
        // A row for a file that does not exist would stand for nothing; say why instead.
        const std::string reason = error ? error.message() : std::string("unknown error");
        m_services.prompts.Show(i18n::keys::kProfileNewWriteError, {file.string(), reason});
        return false;
    }
    appendRow(file);
    setApplyEnabled(true);
    return true;
}

bool ProfileManagerDialog::LoadProfile()
{
    // The start name is the "*.kvp" pattern inside the per-user folder, so the dialog opens there.
    const QString start = ToQString(m_services.paths.UserDataFolder() / "*.kvp");
    const QString chosen =
        skin::FileDialogs::GetOpenFileName(this, {}, start, skin::FileDialogs::FilterFromPipes(kFileFilter));
    if (chosen.isEmpty())
        return false;
    // The chosen file is neither opened nor checked; only its path enters the list.
    appendRow(ToPath(chosen));
    setApplyEnabled(true);
    return true;
}

bool ProfileManagerDialog::DeleteProfile()
{
    const int row = SelectedRow();
    // Rows 0-2 cannot be removed, and -1 (no selection) fails the same test.
    if (row < kFixedRows || row >= RowCount())
        return false;
    m_list->removeRow(row);
    m_rowFiles.erase(m_rowFiles.begin() + row);
    // Example with 5 rows: deleting row 3 selects the new row 3 (the former row 4), while deleting
    // row 4 leaves 4 rows and selects row 3.
    SelectRow(row < RowCount() ? row : row - 1);
    setApplyEnabled(true);
    return true;
}

void ProfileManagerDialog::ApplyProfiles()
{
    // Nothing reads the list back; a failure to store it does not stop the switch.
    (void)m_services.settings.WriteProfileList(m_rowFiles);
    // m_ticked is already -1 or 0-2; any other value is sent as -1.
    const int profile = m_ticked >= 0 && m_ticked < kFixedRows ? m_ticked : -1;
    setApplyEnabled(false);
    emit ApplyRequested(profile);
}

void ProfileManagerDialog::accept()
{
    // Apply runs first, so ApplyRequested is emitted while the dialog is still open and still
    // counted.
    ApplyProfiles();
    skin::SkinnedDialog::accept();
}

void ProfileManagerDialog::done(int result)
{
    // The count drops before the base done, which emits finished, so handlers of that signal
    // already see the dialog as closed. Clearing m_counted keeps the destructor from lowering the
    // count again.
    if (m_counted) {
        m_counted = false;
        --g_openCount;
    }
    skin::SkinnedDialog::done(result);
}

void ProfileManagerDialog::keyPressEvent(QKeyEvent* event)
{
    // F1 is consumed here and becomes HelpRequested; every other key gets the dialog's default
    // handling.
    if (event->key() == Qt::Key_F1) {
        emit HelpRequested();
        event->accept();
        return;
    }
    skin::SkinnedDialog::keyPressEvent(event);
}

} // namespace keyvane::editor
