#pragma once
// Stands in for the desktop's browser: the URLs the program asks to open are recorded.

#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace configtest {

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

}  // namespace configtest
