/*
 * Sets up the services object that the frame's jump, reminder and help code share, and connects
 * the frame's commands to their handlers. CreateDocServices makes the object, starts watching the
 * menu bar, registers the commands with their enabling rules, arms the save reminder and returns
 * the pointer. The handlers look up the current document when they run, so they are registered
 * once and keep working as documents come and go. A refilled menu bar leads, after a short delay,
 * to OnMenuBarChanged.
 */
#include <QEvent>
#include <QMenuBar>

#include "app/frame/DesktopLauncher.h"
#include "app/frame/DocServices.h"
#include "app/startup/Tarnwell2App.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "platform/ui/Document.h"
#include "resources/CommandIds.h"

namespace {

// Tells the frame once its menu bar has been filled anew (the frame loads whole menus at a time).
class CMenuBarWatcher : public QObject {
public:
    CMenuBarWatcher(QObject* parent, std::function<void()> changed)
        : QObject(parent), m_changed(std::move(changed)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Loading a menu adds many actions one after another. The flag folds them into one call,
        // and the zero timer puts that call off until control is back in the event loop, when the
        // bar has been filled.
        if (event->type() == QEvent::ActionAdded && !m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                // Cleared before the callback, so that an action added during it schedules another
                // call instead of being missed.
                m_pending = false;
                m_changed();
            });
        }
        // The event is only observed; the menu bar still handles it as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_changed;
    bool m_pending = false;
};

bool HasView(CDocument* doc) {
    return doc && doc->GetFirstView();
}

// False for a null document, one of another class, one without a model and one with no pages.
bool HasPages(CDocument* doc) {
    auto* d = dynamic_cast<CTW2Doc1*>(doc);
    return d && d->GetDocumentModel() && d->GetDocumentModel()->GetPageCount() != 0;
}

}  // namespace

void CMainFrame::DocServicesDeleter::operator()(DocServices* services) const {
    // Deleting needs the complete type, which DocServices.h provides here; code that only declares
    // DocServices could not do it properly.
    delete services;
}

CStringStack& CMainFrame::GetJumpHistory() {
    return Services().jumpHistory;
}

CSaveReminder& CMainFrame::GetSaveReminder() {
    return Services().reminder;
}

IDesktopLauncher& CMainFrame::Launcher() const {
    // A launcher set on the frame takes the place of the desktop one, so callers should go through
    // this method.
    return m_pLauncher ? *m_pLauncher : DesktopLauncher();
}

CMainFrame::DocServices* CMainFrame::CreateDocServices() {
    auto* services = new DocServices;
    services->reminderPoll.setInterval(kReminderPollMilliseconds);
    // With the frame as context object, the connection ends when the frame is destroyed.
    QObject::connect(&services->reminderPoll, &QTimer::timeout, this, [this] { CheckSaveReminder(); });
    // The frame is the watcher's parent and deletes it.
    menuBar()->installEventFilter(new CMenuBarWatcher(this, [this] { OnMenuBarChanged(); }));

    OnCommand(ID_MANAGE_PROJECTS, [this] { OnManageProjects(); });
    OnCommand(ID_MY_PROJECTS, [this] { OnMyProjects(); });
    OnCommand(ID_SPECIAL_FUNCTIONS, [this] { OnSpecialFunctions(); });
    OnCommand(ID_CONVERT_PREDECESSOR, [this] { OnConvertPredecessorDocuments(); });
    OnCommand(ID_RESET_TOOLBAR_VISIBILITY, [this] { OnResetToolbarVisibility(); });
    OnCommand(ID_TOGGLE_HUB_TOOLBAR, [this] {
        // Between the Hub Tools toolbar and the standard toolbars.
        if (m_wndTools.IsVisible()) {
            // Goes back to the saved toolbar choice rather than showing every toolbar.
            ApplySavedToolbarVisibility();
        } else {
            // The standard toolbars are hidden with false so that the Hub Tools toolbar stands
            // alone.
            for (CToolBar* b : DocumentToolbars()) Show(*b, false);
            Show(m_wndTools, true);
        }
    });
    OnUpdateCommand(ID_TOGGLE_HUB_TOOLBAR,
                    [this](CCmdUI* ui) { ui->SetCheck(m_wndTools.IsVisible() ? 1 : 0); });
    OnCommand(ID_HELP_USING, [this] { OnHelpUsing(); });
    OnCommand(ID_CONTACT_US, [this] { OnContactUs(); });
    OnCommand(ID_TUTORIAL, [this] { OnTutorial(); });

    // The option commands this frame enables by the current document.
    struct OptionCommand {
        UINT id;
        // Passed with toolSheet to ShowOptionsSheet: the page to open and which of the two kinds
        // of sheet holds it.
        int page;
        bool toolSheet;
        int rule;  // 0 always, 1 document with a view, 2 document, 3 document with pages, 4 page selected
    };
    static const OptionCommand options[] = {
        {ID_OPTIONS_GENERAL, 0, false, 0},      {ID_OPTIONS_SCREEN, 1, false, 0},
        {ID_OPTIONS_USER_INFO, 2, false, 0},    {ID_OPTIONS_MARKUP, 13, true, 1},
        {ID_OPTIONS_TAKEOFF, 12, true, 1},      {ID_OPTIONS_IMAGE, 3, false, 1},
        {ID_OPTIONS_MAGNIFIER, 11, false, 1},   {ID_DOCUMENT_INFORMATION, 10, false, 2},
        {ID_OPTIONS_PRINT_BANNER, 9, false, 2}, {ID_OPTIONS_PAGE_PROPERTIES, 7, false, 4},
        {ID_OPTIONS_SCALE_UNITS, 8, true, 3},   {ID_OPTIONS_HOTSPOTS, 14, true, 0},
        {ID_PROJECTS_LOCATION, 16, false, 0},   {ID_OPTIONS_COLLAB, 17, false, 0},
        {ID_OPTIONS_INFO_WINDOW, 6, true, 0},
    };
    for (const OptionCommand& o : options) {
        // The table row is captured by value, so each handler keeps its own page and sheet.
        OnCommand(o.id, [this, o] { ShowOptionsSheet(o.page, o.toolSheet, 0); });
        OnUpdateCommand(o.id, [this, o](CCmdUI* ui) {
            // Evaluated at every update of the command, so the items follow the current document.
            CDocument* doc = GetCurrentDocument();
            bool on = true;
            switch (o.rule) {
                case 1:
                    on = HasView(doc);
                    break;
                case 2:
                    on = doc != nullptr;
                    break;
                case 3:
                    on = HasPages(doc);
                    break;
                case 4:
                    // The selection test is an optional hook. While it is not set, the page
                    // properties command stays disabled even for a document with pages.
                    on = HasPages(doc) && m_docDialogs.pageTreeHasNonRootSelection &&
                         m_docDialogs.pageTreeHasNonRootSelection(doc);
                    break;
                // Rule 0 ends here and keeps the command enabled, with or without a document.
                default:
                    break;
            }
            ui->Enable(on);
        });
    }
    // These need no open document, so they are enabled unconditionally.
    for (UINT id : {ID_MANAGE_PROJECTS, ID_MY_PROJECTS, ID_TUTORIAL})
        OnUpdateCommand(id, [](CCmdUI* ui) { ui->Enable(true); });

    // Armed as the frame comes up; the frame is not complete yet, so this reads the settings directly.
    CTarnwell2App* app = GetApp();
    // ArmSaveReminder cannot be used at this point: it goes through Services(), and the object it
    // needs is returned only at the end of this method.
    bool enabled = app && app->GetProfileInt("General Options", "Enable Reminder", 0) != 0;
    int minutes = app ? app->GetProfileInt("General Options", "Reminder Minutes", 15) : 15;
    if (services->reminder.Arm(enabled, minutes)) services->reminderPoll.start();
    return services;
}

// Called by the menu bar watcher. Loading a whole menu replaces what the bar held, so the items
// the frame adds or adjusts itself are dealt with again here.
void CMainFrame::OnMenuBarChanged() {
    InsertHubProjectsMenuItem();
    UpdateCollabMenuItems();
}
