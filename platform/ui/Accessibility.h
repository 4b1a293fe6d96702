#pragma once

// What a screen reader (and the desktop tour, which reads the same accessibility bus) is told about our
// controls. Qt names most widgets from their own text; these fill the gaps it leaves: icon-only tool
// buttons, inputs whose label is a separate widget, and combo boxes, which Qt names by their current item on
// Linux.

#include <QString>

class QAction;
class QComboBox;
class QWidget;

// The first line of a text, without mnemonic ampersands and without an accelerator after a tab.
QString AccessibleFirstLine(const QString& text);

// From now on every combo box is named by its accessible name or its label (Qt names one by its current item
// on Linux), starting with those first polished after this call, and an open context menu or palette is listed among
// the application's windows (Qt lists no popup there); later calls do nothing.
void InstallAccessibleFactories();
// The same for one combo box, at once.
void UseAccessibleCombo(QComboBox* combo);

// A control that stands for a command (a tool button, a control put in a button's place) is named by the
// first line of the command's tool tip, and follows it when the tool tip changes.
void NameFromAction(QWidget* control, QAction* action);

// Names the controls of a dialog or page from its layouts: an edit, combo box or spin box gets the label
// placed before it as its buddy (so its name follows the label's text); a list, slider or text-less button
// is named by that label, or by its tool tip, or by its arrow; an input with no label at all in a window
// that has only one is named by the window's title. Controls that already have a name are left alone.
void NameControlsFromLayout(QWidget* root);
