#pragma once
// Stands in for the desktop's opener: an "xdg-open" first in PATH that records the URL it
// is asked to open and ends with the exit code given (3: the real one's "no program for
// this kind of file").

#include <sys/stat.h>

#include <QCoreApplication>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QtTest/QTest>
#include <cstdlib>
#include <string>

#include "support/TempDir.h"

namespace configtest {

class UrlRecorder {
public:
    explicit UrlRecorder(int exitCode = 0) {
        const std::string script = (m_dir / "xdg-open").string();
        testsupport::writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" +
                                           (m_dir / "urls").string() + "'\nexit " +
                                           std::to_string(exitCode) + "\n");
        ::chmod(script.c_str(), 0755);
        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        ::setenv("PATH", (m_dir.path().string() + ":" + m_oldPath).c_str(), 1);
    }
    ~UrlRecorder() { ::setenv("PATH", m_oldPath.c_str(), 1); }
    UrlRecorder(const UrlRecorder&) = delete;
    UrlRecorder& operator=(const UrlRecorder&) = delete;

    QList<QUrl> urls() const {
        QList<QUrl> list;
        const QString text = QString::fromStdString(testsupport::readFile(m_dir / "urls"));
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            list.push_back(QUrl(line));
        return list;
    }
    // Waits until the opener has been started `count` times in all.
    bool waitFor(qsizetype count) const {
        return QTest::qWaitFor([&] { return urls().size() >= count; }, 5000);
    }

private:
    testsupport::TempDir m_dir;
    std::string m_oldPath;
};

}  // namespace configtest
