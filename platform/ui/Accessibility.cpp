#include "platform/ui/Accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "platform/ui/ResourceTable.h"

QString AccessibleFirstLine(const QString& text) {
    const CString line(text.section('\n', 0, 0).toUtf8().toStdString());
    return QString::fromStdString(StripMenuText(line).str()).trimmed();
}

namespace {

QLabel* BuddyLabelOf(const QWidget* w) {
    const QWidget* window = w->window();
    for (QLabel* l : window->findChildren<QLabel*>())
        if (l->buddy() == w) return l;
    return nullptr;
}

// The text of the label that names a control: its buddy, or the group box it sits in.
QString LabelTextOf(const QWidget* w) {
    if (QLabel* l = BuddyLabelOf(w)) return AccessibleFirstLine(l->text());
    if (auto* box = qobject_cast<const QGroupBox*>(w->parentWidget()))
        return AccessibleFirstLine(box->title());
    return QString();
}

// On Linux Qt names a combo box by its current item and leaves the label to a relation; a reader that lists
// names (and our tour) would hear "Solid" for "Line style". This one is named like every other input: its
// accessible name, else its label, else (as before) its current item. Its value stays the current item.
class CComboAccessible : public QAccessibleWidget {
public:
    explicit CComboAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::ComboBox) {}

    QComboBox* Combo() const { return static_cast<QComboBox*>(object()); }

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name: {
                QString name = Combo()->accessibleName();
                if (name.isEmpty()) name = LabelTextOf(Combo());
                return name.isEmpty() ? Current() : name;
            }
            case QAccessible::Value:
                return Current();
            default:
                return QAccessibleWidget::text(t);
        }
    }

    int childCount() const override { return Editor() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0) return QAccessible::queryAccessibleInterface(Combo()->view());
        if (index == 1 && Editor()) return QAccessible::queryAccessibleInterface(Editor());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* c) const override {
        if (!c) return -1;
        if (c->object() == Combo()->view()) return 0;
        if (Editor() && c->object() == Editor()) return 1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (QLineEdit* e = Editor(); e && e->isVisible()) {
            const QRect r(e->mapToGlobal(QPoint(0, 0)), e->size());
            if (r.contains(x, y)) return QAccessible::queryAccessibleInterface(e);
        }
        return nullptr;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = Combo()->view() && Combo()->view()->isVisible();
        s.editable = Combo()->isEditable();
        return s;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == showMenuAction() || name == pressAction()) {
            if (Combo()->view()->isVisible())
                Combo()->hidePopup();
            else
                Combo()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QLineEdit* Editor() const { return Combo()->isEditable() ? Combo()->lineEdit() : nullptr; }
    QString Current() const { return Editor() ? Editor()->text() : Combo()->currentText(); }
};

// Qt's own widget factory answers for QComboBox before any installed later, so the combo's interface is
// put into Qt's cache for the object itself, which every query looks at first.
void UseComboInterface(QComboBox* combo) {
    if (!combo || dynamic_cast<CComboAccessible*>(QAccessible::queryAccessibleInterface(combo))) return;
    if (QAccessible::Id id = QAccessible::uniqueId(QAccessible::queryAccessibleInterface(combo)))
        QAccessible::deleteAccessibleInterface(id);
    QAccessible::registerAccessibleInterface(new CComboAccessible(combo));
}

// Combo boxes made anywhere (panes, bars) get it when they are first polished, before they are shown.
class CComboPolishFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish)
            if (auto* combo = qobject_cast<QComboBox*>(watched)) UseComboInterface(combo);
        return false;
    }
};

// --- popups ---

// A popup that only the application can list: a context menu or a palette, rather than a menu opened from a
// menu bar or another menu, or a combo box's list (those are reached through what opens them).
bool StandsAlone(const QWidget* popup) {
    auto isMenuOrBar = [](const QObject* o) {
        return qobject_cast<const QMenu*>(o) || qobject_cast<const QMenuBar*>(o);
    };
    if (qobject_cast<const QComboBox*>(popup->parentWidget())) return false;
    const auto* menu = qobject_cast<const QMenu*>(popup);
    if (!menu) return true;
    if (isMenuOrBar(menu->parentWidget())) return false;
    const QList<QObject*> users = menu->menuAction()->associatedObjects();
    return std::none_of(users.begin(), users.end(), isMenuOrBar);
}

// Qt lists no popup among the application's children, and a popup's parent widget does not list it either: a
// context menu would be on screen but nowhere in the tree. The application lists those that are showing after
// its windows.
class CApplicationAccessible : public QAccessibleApplication {
public:
    int childCount() const override {
        return QAccessibleApplication::childCount() + int(OpenPopups().size());
    }
    QAccessibleInterface* child(int index) const override {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows) return QAccessibleApplication::child(index);
        const std::vector<QWidget*> popups = OpenPopups();
        return index - windows < int(popups.size())
                   ? QAccessible::queryAccessibleInterface(popups[index - windows])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (const int i = QAccessibleApplication::indexOfChild(child); i >= 0) return i;
        const std::vector<QWidget*> popups = OpenPopups();
        const auto it = std::find(popups.begin(), popups.end(), child ? child->object() : nullptr);
        return it == popups.end() ? -1 : QAccessibleApplication::childCount() + int(it - popups.begin());
    }

private:
    static std::vector<QWidget*> OpenPopups() {
        std::vector<QWidget*> popups;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowType() == Qt::Popup && w->isVisible() && StandsAlone(w)) popups.push_back(w);
        return popups;
    }
};

QAccessibleInterface* ApplicationFactory(const QString&, QObject* object) {
    return object && object == QCoreApplication::instance() && qobject_cast<QApplication*>(object)
               ? new CApplicationAccessible
               : nullptr;
}

// The application's interface may already be in Qt's cache (the bridge asks for it early): it is replaced.
void UseApplicationInterface() {
    QAccessible::installFactory(ApplicationFactory);
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    if (!app || dynamic_cast<CApplicationAccessible*>(app)) return;
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(app));
    QAccessible::registerAccessibleInterface(new CApplicationAccessible);
}

// --- naming from layouts ---

// Inputs whose name Qt (or the combo box interface above) takes from a buddy label; the others are named
// once, from the label's text.
bool IsInput(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w);
}

QString ArrowName(Qt::ArrowType arrow) {
    switch (arrow) {
        case Qt::UpArrow:
            return "Up";
        case Qt::DownArrow:
            return "Down";
        case Qt::LeftArrow:
            return "Left";
        case Qt::RightArrow:
            return "Right";
        default:
            return QString();
    }
}

class CLayoutNamer {
public:
    explicit CLayoutNamer(QWidget* root) : m_pRoot(root) {
        for (QLabel* l : root->findChildren<QLabel*>())
            if (l->buddy()) m_buddied.insert(l->buddy());
    }

    void Run() {
        QLabel* pending = nullptr;
        if (QLayout* l = m_pRoot->layout()) Walk(l, pending);
        // A lone input without a label (an "Enter ..." prompt whose question is the title) is named by the
        // window's title.
        const QString title = AccessibleFirstLine(m_pRoot->window()->windowTitle());
        if (m_unlabelled.size() == 1 && m_nInputs == 1 && !title.isEmpty())
            m_unlabelled.front()->setAccessibleName(title);
    }

private:
    void Walk(QLayout* layout, QLabel*& pending) {
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) return WalkCells(layout, pending, CellsOf(grid));
        if (auto* form = qobject_cast<QFormLayout*>(layout)) return WalkCells(layout, pending, CellsOf(form));
        for (int i = 0; i < layout->count(); ++i) Item(layout->itemAt(i), pending);
    }

    struct Cell {
        int row, column, index;
    };
    static std::vector<Cell> CellsOf(QGridLayout* grid) {
        std::vector<Cell> cells;
        for (int i = 0; i < grid->count(); ++i) {
            int r, c, rs, cs;
            grid->getItemPosition(i, &r, &c, &rs, &cs);
            cells.push_back({r, c, i});
        }
        return cells;
    }
    static std::vector<Cell> CellsOf(QFormLayout* form) {
        std::vector<Cell> cells;
        for (int i = 0; i < form->count(); ++i) {
            int r;
            QFormLayout::ItemRole role;
            form->getItemPosition(i, &r, &role);
            cells.push_back({r, role == QFormLayout::FieldRole ? 1 : 0, i});
        }
        return cells;
    }

    // Row by row, left to right; a label names what follows it in its row, else the control below it in the
    // next row (a row of column headings), or the first control of the next row when it stands alone in its
    // own row (a label above its field).
    void WalkCells(QLayout* layout, QLabel*& pending, std::vector<Cell> cells) {
        std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        int row = -1, inRow = 0;
        std::map<int, QLabel*> above, labels;
        for (const Cell& c : cells) {
            if (c.row != row) {
                if (!(inRow == 1 && pending)) pending = nullptr;
                above = c.row == row + 1 ? labels : std::map<int, QLabel*>{};
                labels.clear();
                row = c.row;
                inRow = 0;
            }
            ++inRow;
            QLayoutItem* item = layout->itemAt(c.index);
            if (auto* label = qobject_cast<QLabel*>(item->widget())) labels[c.column] = label;
            if (!pending)
                if (auto it = above.find(c.column); it != above.end() && !it->second->buddy())
                    pending = it->second;
            Item(item, pending);
        }
    }

    void Item(QLayoutItem* item, QLabel*& pending) {
        if (!item) return;
        if (QWidget* w = item->widget())
            Widget(w, pending);
        else if (QLayout* l = item->layout())
            Walk(l, pending);
    }

    void Widget(QWidget* w, QLabel*& pending) {
        QAbstractButton* choice = std::exchange(m_pChoice, nullptr);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            const bool picture = label->text().isEmpty() && !label->pixmap().isNull();
            pending = label->buddy() || picture ? nullptr : label;
            return;
        }
        if (IsInput(w) || qobject_cast<QAbstractItemView*>(w)) {
            if (!pending && choice && w->accessibleName().isEmpty() && !m_buddied.contains(w))
                w->setAccessibleName(AccessibleFirstLine(choice->text()));
        }
        if (IsInput(w)) {
            ++m_nInputs;
            UseComboInterface(qobject_cast<QComboBox*>(w));
            Name(w, pending);
            pending = nullptr;
            return;
        }
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->text().isEmpty()) Name(b, pending);
            pending = nullptr;
            // A choice that ends in a colon ("In the last:") is the label of the input after it.
            if ((qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) && b->text().contains(':'))
                m_pChoice = b;
            return;
        }
        if (qobject_cast<QAbstractItemView*>(w) || qobject_cast<QAbstractSlider*>(w)) {
            Name(w, pending);
            pending = nullptr;
            return;
        }
        if (auto* box = qobject_cast<QGroupBox*>(w)) {
            QLabel* inner = nullptr;
            if (box->layout()) Walk(box->layout(), inner);
            pending = nullptr;
            return;
        }
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) Nested(tabs->widget(i));
            pending = nullptr;
            return;
        }
        if (auto* stack = qobject_cast<QStackedWidget*>(w)) {
            for (int i = 0; i < stack->count(); ++i) Nested(stack->widget(i));
            pending = nullptr;
            return;
        }
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            Nested(scroll->widget());
            pending = nullptr;
            return;
        }
        // A plain holder (a row of controls in a widget of its own) continues the layout it sits in.
        if (QLayout* l = w->layout()) {
            m_pChoice = choice;
            return Walk(l, pending);
        }
        pending = nullptr;
    }

    void Nested(QWidget* page) {
        QLabel* inner = nullptr;
        if (page && page->layout()) Walk(page->layout(), inner);
    }

    void Name(QWidget* w, QLabel* label) {
        if (!w->accessibleName().isEmpty() || m_buddied.contains(w)) return;
        if (label) {
            if (IsInput(w)) {
                label->setBuddy(w);
                m_buddied.insert(w);
            } else if (const QString text = AccessibleFirstLine(label->text()); !text.isEmpty()) {
                w->setAccessibleName(text);
            }
            return;
        }
        if (qobject_cast<QGroupBox*>(w->parentWidget()) && IsInput(w)) return;  // Qt names it by the box
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            QString name = AccessibleFirstLine(b->toolTip());
            if (name.isEmpty())
                if (auto* tb = qobject_cast<QToolButton*>(b)) name = ArrowName(tb->arrowType());
            if (!name.isEmpty()) w->setAccessibleName(name);
            return;
        }
        if (IsInput(w)) m_unlabelled.push_back(w);
    }

    QWidget* m_pRoot;
    QAbstractButton* m_pChoice = nullptr;  // the choice just passed, when it labels what follows
    QSet<const QWidget*> m_buddied;
    std::vector<QWidget*> m_unlabelled;
    int m_nInputs = 0;
};

}  // namespace

void InstallAccessibleFactories() {
    static QPointer<CComboPolishFilter> filter;
    if (filter || !QCoreApplication::instance()) return;
    filter = new CComboPolishFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) UseApplicationInterface();
}

void UseAccessibleCombo(QComboBox* combo) {
    UseComboInterface(combo);
}

void NameFromAction(QWidget* control, QAction* action) {
    if (!control || !action) return;
    auto apply = [c = QPointer<QWidget>(control), a = QPointer<QAction>(action)] {
        if (!c || !a) return;
        QString name = AccessibleFirstLine(a->toolTip());
        if (name.isEmpty()) name = AccessibleFirstLine(a->text());
        if (c->accessibleName() != name) c->setAccessibleName(name);
    };
    apply();
    QObject::connect(action, &QAction::changed, control, apply);
}

void NameControlsFromLayout(QWidget* root) {
    if (!root) return;
    InstallAccessibleFactories();
    CLayoutNamer(root).Run();
}
