#pragma once
// CSendraDlgAutoProxy: the automation object "Sendra2.Application" on the session bus. A thin
// proxy: every member forwards to the main window and answers as "no window" once the window
// is gone. Members, in dispatch order 1 to 22 (D-Bus types: string s, BOOL b, long i, short n):
//
//   1 XferDirectory s rw      2 OverwriteWarning b rw     3 OverwriteAutoBackup b rw
//   4 ErrorStatus i r         5 ErrorString s r           6 Visible i w
//   7 ProgressMsg s r         8 Progress i r              9 Protocol i rw
//  10 ReceiveFile() b        11 SetPort(s,i,i) b         12 TransmitFile(s) b
//  13 IsBusy() b             14 SelectAndTransmitFile() b 15 ConfigSheet() b
//  16 ReceiveFilesContinuous() b  17 IsReceivedFile() b   18 GetReceivedFileName() s
//  19 Abort()               20 GetSecurity() n          21 SetSecurity(n)
//  22 SetPosition(i,i,i)
//
// The object answers only its client (the bus name it was created for); anyone may
// introspect it. Reading a write-only property fails with InvalidArgs, writing a read-only
// one with PropertyReadOnly, as other D-Bus services do. Lives on the window's thread.

#include <QDBusVirtualObject>
#include <QPointer>
#include <QString>

namespace sendra {

class CSendraDlg;

class CSendraDlgAutoProxy : public QDBusVirtualObject {
    Q_OBJECT
public:
    static constexpr const char* kInterface = "Sendra2.Application";
    static constexpr const char* kObjectPath = "/Sendra2/Application";

    // Registers itself in the window, which then only hides when it is closed.
    CSendraDlgAutoProxy(CSendraDlg* window, QString client, QObject* parent = nullptr);
    // Clears the window's reference; closeWindowOnRelease: a client started the program.
    ~CSendraDlgAutoProxy() override;
    void SetCloseWindowOnRelease(bool close) { m_closeOnRelease = close; }
    const QString& Client() const { return m_client; }

    // The members, in dispatch order.
    QString GetXferDirectory() const;
    void SetXferDirectory(const QString& directory);
    bool GetOverwriteWarning() const;
    void SetOverwriteWarning(bool on);
    bool GetOverwriteAutoBackup() const;
    void SetOverwriteAutoBackup(bool on);
    qint32 GetErrorStatus() const;
    QString GetErrorString() const;
    void SetVisible(qint32 show);
    QString GetProgressMsg() const;
    qint32 GetProgress() const;
    qint32 GetProtocol() const;
    void SetProtocol(qint32 protocol);
    bool ReceiveFile();
    bool SetPort(const QString& port, qint32 baud, qint32 cradleType);
    bool TransmitFile(const QString& path);
    bool IsBusy() const;
    bool SelectAndTransmitFile();
    bool ConfigSheet();
    bool ReceiveFilesContinuous();
    bool IsReceivedFile() const;
    QString GetReceivedFileName();
    void Abort();
    qint16 GetSecurity() const;
    void SetSecurity(qint16 bits);
    void SetPosition(qint32 x, qint32 y, qint32 show);

    // QDBusVirtualObject
    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QPointer<CSendraDlg> m_window;
    QString m_client;
    bool m_closeOnRelease = false;
};

}  // namespace sendra
