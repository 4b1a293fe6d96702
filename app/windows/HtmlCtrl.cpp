/*
 * Sends link clicks and direct calls alike through Navigate, which first lets OnBeforeNavigate
 * take out the program's own links. What remains is either loaded into this widget or passed to
 * the desktop, with a short note shown here in its place.
 */
#include "app/windows/HtmlCtrl.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLayout>
#include <QUrl>

#include "platform/ui/Dialog.h"

CHtmlCtrl::CHtmlCtrl(QWidget* parent) : QTextBrowser(parent) {
    // Otherwise QTextBrowser would follow a clicked link itself and bypass Navigate.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // A relative link only has meaning against the page it stands on.
        const QUrl target = url.isRelative() ? source().resolved(url) : url;
        Navigate(CString(target.toString().toUtf8().toStdString()));
    });
}

bool CHtmlCtrl::ReplaceStaticControl(int controlId, CDialog* parent) {
    if (!parent) return false;
    QWidget* placeholder = parent->GetDlgItem(controlId);
    if (!placeholder) return false;
    setParent(parent);
    setGeometry(placeholder->geometry());
    if (QLayout* layout = parent->layout()) layout->replaceWidget(placeholder, this);
    placeholder->hide();
    show();
    return true;
}

bool CHtmlCtrl::OnBeforeNavigate(const CString& address) {
    const std::string s = address.GetString();
    // Setting bit 0x20 lowers a letter's case, so \"APP:print\" matches too and hands on
    // \"print\".
    if (s.size() >= 4 && (s[0] | 0x20) == 'a' && (s[1] | 0x20) == 'p' && (s[2] | 0x20) == 'p' &&
        s[3] == ':') {
        HandleAppLink(CString(s.substr(4)));
        return false;
    }
    return true;
}

void CHtmlCtrl::Navigate(const CString& address) {
    if (!OnBeforeNavigate(address)) return;
    const QString text = QString::fromUtf8(address.GetString());
    // A name that exists on disk is taken as a file before it is tried as an address.
    QUrl url = QFileInfo::exists(text) ? QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath())
                                       : QUrl::fromUserInput(text);
    m_strShown = address;
    if (url.isLocalFile() || url.scheme() == "qrc") {
        setSource(url);
    } else if (url.isValid()) {
        setHtml(QStringLiteral("<p>This page opens in your web browser:</p><p><a href=\"%1\">%1</a></p>")
                    .arg(url.toString().toHtmlEscaped()));
        QDesktopServices::openUrl(url);
    }
}
