/*
 * Builds the undo history on a QUndoStack whose steps hold whole before and after states. commit
 * snapshots the state now through current, compares it with m_last (the state after the previous
 * step) and pushes a step when they differ. Merge keys from slider drags and user-mode renamings
 * let consecutive steps fold into one. Undo and redo call putBack, which restores only the
 * differing parts and makes the restored state the new m_last; m_puttingBack keeps that
 * restoration from being recorded.
 */
#include "view/EditHistory.h"

#include "i18n/TextKeys.h"
#include "i18n/TextSource.h"
#include "lighting/KeyLights.h"
#include "model/SkinControls.h"
#include "model/WorkingConfig.h"
#include "view/MainLighting.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>
#include <QUndoStack>
#include <QWidget>

namespace keyvane::view {

EditHistory::EditHistory(const Services& services, QWidget& window) : QObject(&window), m_services(services)
{
    m_stack = new QUndoStack(this);
    m_stack->setUndoLimit(kUndoLimit);
    m_undo = new QAction(this);
    m_undo->setObjectName(QStringLiteral("undoAction"));
    m_undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redo = new QAction(this);
    m_redo->setObjectName(QStringLiteral("redoAction"));
    m_redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    for (QAction* action : {m_undo, m_redo}) {
        action->setShortcutContext(Qt::WindowShortcut);
        window.addAction(action);
    }
    // While blocked (during an Apply) a trigger is ignored, so no state is put back under a
    // running Apply.
    connect(m_undo, &QAction::triggered, this, [this] {
        if (!m_blocked)
            m_stack->undo();
    });
    connect(m_redo, &QAction::triggered, this, [this] {
        if (!m_blocked)
            m_stack->redo();
    });
    connect(m_stack, &QUndoStack::canUndoChanged, this, &EditHistory::updateActions);
    connect(m_stack, &QUndoStack::canRedoChanged, this, &EditHistory::updateActions);

    LightingPanelView& panel = services.lighting.Panel();
    connect(&panel, &LightingPanelView::LightingChanged, this, [this] { Commit(EditStep::Kind::Lighting); });
    watchDrags(panel.Control(model::main_window::kBrightnessSliderKey));
    watchDrags(panel.Control(model::main_window::kSpeedSliderKey));
    // A user mode's name is stored as it is typed (by the panel's own handler, connected before this one).
    if (auto* names = qobject_cast<QComboBox*>(panel.Control(model::main_window::kUserModeListKey));
        names != nullptr && names->lineEdit() != nullptr) {
        // A keystroke after any other step starts a new merge key, and later keystrokes reuse it
        // while m_renaming stays true. This works because commit clears m_renaming and only this
        // handler sets it again afterwards.
        connect(names->lineEdit(), &QLineEdit::textEdited, this, [this] {
            if (!m_renaming)
                ++m_mergeKey;
            commit(EditStep::Kind::Lighting, m_mergeKey);
            m_renaming = true;
        });
    }

    // Clear makes the state at construction the starting point, so the first edit is compared with
    // it.
    Clear();
    ApplyLanguageTexts();
}

EditHistory::~EditHistory()
{
    // The steps put state back through the services; none may run while the window goes.
    m_stack->disconnect(this);
    m_stack->clear();
}

void EditHistory::ApplyLanguageTexts()
{
    m_undo->setText(QString::fromStdString(m_services.texts.Text(i18n::keys::kMenuUndo)));
    m_redo->setText(QString::fromStdString(m_services.texts.Text(i18n::keys::kMenuRedo)));
}

EditState EditHistory::current() const
{
    EditState state;
    // The revision moves with every edit of the configuration: unmoved, the last copy still holds.
    state.config = m_services.config.Revision() == m_lastRevision
                       ? m_last.config
                       : model::CopyConfigContent(m_services.config, &m_last.config);
    state.lighting = m_services.lighting.Controller().Settings();
    if (const lighting::UserLighting* user = m_services.lighting.User())
        state.user = user->Settings();
    return state;
}

void EditHistory::Commit(EditStep::Kind kind)
{
    // Only lighting edits made while a slider's left button is held carry the drag's merge key;
    // every other commit gets 0 and stays a step of its own.
    commit(kind, kind == EditStep::Kind::Lighting && m_dragging ? m_mergeKey : 0);
}

void EditHistory::commit(EditStep::Kind kind, int mergeKey)
{
    // Changes made while a state is put back are not edits of their own.
    if (m_puttingBack)
        return;
    m_renaming = false;
    EditState now = current();
    // The revision is taken even when nothing changed, so current() can reuse m_last.config until
    // the configuration moves again.
    m_lastRevision = m_services.config.Revision();
    if (now == m_last)
        return;
    EditState before = std::move(m_last);
    m_last = now;
    // QUndoStack::push calls the step's redo, which the step ignores the first time, and may merge
    // it into the step before through id and mergeWith.
    m_stack->push(new EditStep(
        kind, std::move(before), std::move(now), [this](const EditState& state) { putBack(state); }, mergeKey));
}

void EditHistory::Clear()
{
    m_stack->clear();
    Rebase();
}

void EditHistory::Rebase()
{
    m_last = current();
    m_lastRevision = m_services.config.Revision();
}

void EditHistory::ClearIfReplaced()
{
    // A revision that moved without a commit means the configuration changed without being
    // recorded, so every step is dropped.
    if (m_services.config.Revision() != m_lastRevision)
        Clear();
}

void EditHistory::putBack(const EditState& state)
{
    m_puttingBack = true;
    m_renaming = false;
    MainLighting& lighting = m_services.lighting;
    const EditState now = current();
    // The configuration is restored only when it differs, since restoring it also refreshes
    // captions and light flags.
    if (!(state.config == now.config)) {
        model::RestoreConfigContent(m_services.config, state.config);
        if (m_services.refreshCaptions)
            m_services.refreshCaptions();
        lighting.Keys().ShowLightFlags();
    }
    const bool lightingChanged = state.lighting != now.lighting;
    const bool userChanged = state.user && lighting.User() != nullptr && state.user != now.user;
    // The per-key part is restored only when both the step and the current lighting have one.
    if (userChanged)
        lighting.User()->RestoreSettings(*state.user);
    if (lightingChanged)
        lighting.Controller().RestoreSettings(state.lighting);
    if (lightingChanged || userChanged) {
        // Outside the lighting view the keys show what they do, not their colours.
        if (!lighting.LightingViewOn())
            lighting::ClearAllLights(lighting.Keys());
        lighting.Keys().ShowLightFlags();
        lighting.Panel().Show();
    }
    // The restored state becomes the comparison base, and its revision is read after
    // RestoreConfigContent, so the next Commit sees no change from the undo itself.
    m_last = state;
    m_lastRevision = m_services.config.Revision();
    m_puttingBack = false;
}

void EditHistory::SetBlocked(bool blocked)
{
    m_blocked = blocked;
    updateActions();
}

void EditHistory::updateActions()
{
    m_undo->setEnabled(!m_blocked && m_stack->canUndo());
    m_redo->setEnabled(!m_blocked && m_stack->canRedo());
}

void EditHistory::watchDrags(QWidget* slider)
{
    if (slider != nullptr)
        slider->installEventFilter(this);
}

bool EditHistory::eventFilter(QObject* watched, QEvent* event)
{
    // Seen before the slider reports its first move: every move until the button is let go is one step.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        m_dragging = true;
        // Each press starts a new merge key, so two drags never merge with each other.
        ++m_mergeKey;
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        m_dragging = false;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace keyvane::view
