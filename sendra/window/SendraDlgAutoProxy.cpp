/*
 * Serves the main window's automation members on the session bus as a QDBusVirtualObject.
 * handleMessage first checks that the sender is the one client the object was made for. It then
 * looks the member up in two static tables, properties() and methods(), whose entries pair a D-Bus
 * signature with lambdas that call the proxy's own members. A value a client sends is matched
 * against the signature, converted to the wire type and passed through an optional check that
 * returns a refusal text; only then do the setter or the call run. Each proxy member forwards to
 * the window through a QPointer and gives a fixed no-window answer once the window is gone, and
 * introspect() walks both tables together in id order to build the XML.
 */
#include "sendra/window/SendraDlgAutoProxy.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTimer>
#include <functional>

#include "sendra/SendraCommandLineInfo.h"
#include "sendra/cradle/CradleKinds.h"
#include "sendra/serial/BaudRates.h"
#include "sendra/window/SendraDlg.h"
#include "sendra/xfer/ResultText.h"

namespace sendra {
namespace {

// Bit numbers handed to the window's write-warning accessors: OverwriteWarning reads and writes
// bit 1, OverwriteAutoBackup bit 2.
constexpr int kWarnBit = 1;
constexpr int kBackupBit = 2;
// The status GetErrorStatus reports, and GetErrorString turns into text, when the window no longer
// exists.
constexpr XferResult kNoWindowStatus = 1;

// Names of the standard Properties interface and of the standard error replies handleMessage
// sends.
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* kReadOnly = "org.freedesktop.DBus.Error.PropertyReadOnly";
constexpr const char* kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* kUnknownProperty = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr const char* kAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";

using Args = QList<QVariant>;

// What a client sends is checked before anything is stored: an empty text means the value
// is good, else it says why it was refused (the client gets InvalidArgs).
using ValueCheck = std::function<QString(const QVariant&)>;
using ArgsCheck = std::function<QString(const Args&)>;

// Paths and port names: the system's limit, and no control characters (they would reach
// the log and the settings file as line breaks).
constexpr int kMaxTextLength = 4096;
// Window coordinates beyond any screen; further out the window's geometry overflows.
constexpr int kMaxCoordinate = 1 << 20;

// Returns the refusal text, or an empty one if the text is accepted. The rules run in the order
// empty, length, then each character, so only the first failing rule is reported; a 5000-character
// path fails on length before any character is looked at.
QString checkText(const char* what, const QString& text, bool mayBeEmpty) {
    if (text.isEmpty() && !mayBeEmpty)
        return QStringLiteral("%1 is empty").arg(QLatin1String(what));
    // QString::size counts UTF-16 code units, so the limit is 4096 units rather than 4096
    // characters.
    if (text.size() > kMaxTextLength) {
        return QStringLiteral("%1 is longer than %2 characters")
            .arg(QLatin1String(what))
            .arg(kMaxTextLength);
    }
    for (const QChar c : text) {
        // Other_Control covers the C0 and C1 control codes, such as tab and line feed. The code is
        // shown as four zero-padded hex digits, so a line feed reads U+000a.
        if (c.category() == QChar::Other_Control) {
            return QStringLiteral("%1 contains the control character U+%2")
                .arg(QLatin1String(what))
                .arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return {};
}

// Both bounds are inclusive. Example: value 7 with bounds 0 and 3 gives "… 7 is outside 0 to 3",
// while 3 itself passes. The qint64 parameters hold every qint32 argument and bound unchanged.
QString checkRange(const char* what, qint64 value, qint64 low, qint64 high) {
    if (value >= low && value <= high) return {};
    return QStringLiteral("%1 %2 is outside %3 to %4")
        .arg(QLatin1String(what))
        .arg(value)
        .arg(low)
        .arg(high);
}

// The show command may be negative as well as positive; either way its size must stay within the
// window's kMaxShowCommand.
QString checkShowCommand(qint32 show) {
    return checkRange("The show command", show, -CSendraDlg::kMaxShowCommand,
                      CSendraDlg::kMaxShowCommand);
}

// Example: 1 << 20 is 1048576, so 2000000 is refused while 0 and 1048576 pass.
QString checkCoordinate(const char* what, qint32 value) {
    // Any negative value keeps the edge where it is.
    return value < 0 ? QString() : checkRange(what, value, 0, kMaxCoordinate);
}

// -1 is let through; any other rate must equal the value of some row in BaudTable().
QString checkBaud(qint32 baud) {
    if (baud == -1) return {};
    for (const BaudRow& row : BaudTable()) {
        if (row.value == baud) return {};
    }
    return QStringLiteral("The baud rate %1 is not one of the table's rates").arg(baud);
}

// -1 passes. Otherwise a row must match the id and also be marked selectable, so a known type that
// cannot be chosen is still refused.
QString checkCradleType(qint32 type) {
    if (type == -1) return {};
    for (const CradleRow& row : CradleTable()) {
        if (row.id == type && row.selectable) return {};
    }
    return QStringLiteral("The cradle type %1 is not one that can be chosen").arg(type);
}

// One property: its D-Bus type, and a getter and a setter where the member has them.
struct Property {
    // Dispatch id. introspect() orders entries by it and publishes it in an annotation; across
    // both tables the ids run 1 to 22 without repeats.
    int id;
    const char* name;
    // One-letter D-Bus signature; typeMatches and toWireType read it.
    const char* type;
    // Null for a write-only property: Get then fails with InvalidArgs, and GetAll leaves the
    // property out.
    std::function<QVariant(CSendraDlgAutoProxy&)> get;
    // Null for a read-only property: Set then fails with PropertyReadOnly.
    std::function<void(CSendraDlgAutoProxy&, const QVariant&)> set;
    // Runs on the value already converted to `type`; when null, any value of the right type is
    // stored.
    ValueCheck check = nullptr;
};

// One method: its argument and result signatures; the call gets the arguments already
// checked against `in`. Modal members answer later (deferred).
struct Method {
    int id;
    const char* name;
    // The one-letter argument signatures joined together; a message's signature must equal it
    // exactly.
    const char* in;
    // Empty when the method returns nothing; the reply then carries no result.
    const char* out;
    std::function<QVariant(CSendraDlgAutoProxy&, const Args&)> call;
    // A deferred call runs later from the event loop with an empty argument list. Both deferred
    // methods, 14 and 15, take no arguments.
    bool deferred = false;
    ArgsCheck check = nullptr;
};

// Built once on first use and kept in id order, which the merge in introspect() relies on.
const std::vector<Property>& properties() {
    static const std::vector<Property> table = {
        {1, "XferDirectory", "s", [](auto& p) { return QVariant(p.GetXferDirectory()); },
         [](auto& p, const QVariant& v) { p.SetXferDirectory(v.toString()); },
         [](const QVariant& v) {
             return checkText("The transfer directory", v.toString(), false);
         }},
        {2, "OverwriteWarning", "b", [](auto& p) { return QVariant(p.GetOverwriteWarning()); },
         [](auto& p, const QVariant& v) { p.SetOverwriteWarning(v.toBool()); }},
        {3, "OverwriteAutoBackup", "b",
         [](auto& p) { return QVariant(p.GetOverwriteAutoBackup()); },
         [](auto& p, const QVariant& v) { p.SetOverwriteAutoBackup(v.toBool()); }},
        {4, "ErrorStatus", "i", [](auto& p) { return QVariant(p.GetErrorStatus()); }, nullptr},
        {5, "ErrorString", "s", [](auto& p) { return QVariant(p.GetErrorString()); }, nullptr},
        {6, "Visible", "i", nullptr, [](auto& p, const QVariant& v) { p.SetVisible(v.toInt()); },
         [](const QVariant& v) { return checkShowCommand(v.toInt()); }},
        {7, "ProgressMsg", "s", [](auto& p) { return QVariant(p.GetProgressMsg()); }, nullptr},
        {8, "Progress", "i", [](auto& p) { return QVariant(p.GetProgress()); }, nullptr},
        {9, "Protocol", "i", [](auto& p) { return QVariant(p.GetProtocol()); },
         [](auto& p, const QVariant& v) { p.SetProtocol(v.toInt()); },
         [](const QVariant& v) {
             // Accepts PROTOCOL_YMODEM through PROTOCOL_XMODEM inclusive, so this range works only
             // while YMODEM is the lower of the two constants.
             return checkRange("The protocol", v.toInt(), PROTOCOL_YMODEM, PROTOCOL_XMODEM);
         }},
    };
    return table;
}

// The result of a method without an out argument; answer() leaves it out when `out` is empty.
QVariant none() {
    return {};
}

// Built once, in id order. handleMessage takes the first entry whose name matches, so names must
// be unique.
const std::vector<Method>& methods() {
    static const std::vector<Method> table = {
        {10, "ReceiveFile", "", "b",
         [](auto& p, const Args&) { return QVariant(p.ReceiveFile()); }},
        {11, "SetPort", "sii", "b",
         [](auto& p, const Args& a) {
             // The arguments can be indexed without bounds checks because handleMessage has
             // already matched the signature "sii".
             return QVariant(p.SetPort(a[0].toString(), a[1].toInt(), a[2].toInt()));
         },
         false,
         [](const Args& a) {
             // The checks run port, baud, then cradle type, stopping at the first refusal; an
             // empty port name is accepted here.
             QString why = checkText("The port name", a[0].toString(), true);
             if (why.isEmpty()) why = checkBaud(a[1].toInt());
             if (why.isEmpty()) why = checkCradleType(a[2].toInt());
             return why;
         }},
        {12, "TransmitFile", "s", "b",
         [](auto& p, const Args& a) { return QVariant(p.TransmitFile(a[0].toString())); }, false,
         [](const Args& a) { return checkText("The path", a[0].toString(), false); }},
        {13, "IsBusy", "", "b", [](auto& p, const Args&) { return QVariant(p.IsBusy()); }},
        {14, "SelectAndTransmitFile", "", "b",
         [](auto& p, const Args&) { return QVariant(p.SelectAndTransmitFile()); }, true},
        {15, "ConfigSheet", "", "b", [](auto& p, const Args&) { return QVariant(p.ConfigSheet()); },
         true},
        {16, "ReceiveFilesContinuous", "", "b",
         [](auto& p, const Args&) { return QVariant(p.ReceiveFilesContinuous()); }},
        {17, "IsReceivedFile", "", "b",
         [](auto& p, const Args&) { return QVariant(p.IsReceivedFile()); }},
        {18, "GetReceivedFileName", "", "s",
         [](auto& p, const Args&) { return QVariant(p.GetReceivedFileName()); }},
        {19, "Abort", "", "",
         [](auto& p, const Args&) {
             p.Abort();
             return none();
         }},
        {20, "GetSecurity", "", "n",
         [](auto& p, const Args&) { return QVariant::fromValue(p.GetSecurity()); }},
        {21, "SetSecurity", "n", "",
         [](auto& p, const Args& a) {
             // The argument arrived as a D-Bus short, so narrowing it back to qint16 loses
             // nothing.
             p.SetSecurity(static_cast<qint16>(a[0].toInt()));
             return none();
         },
         false,
         [](const Args& a) {
             return checkRange("The lock bits", a[0].toInt(), 0, CSendraDlg::kAllLockBits);
         }},
        {22, "SetPosition", "iii", "",
         [](auto& p, const Args& a) {
             p.SetPosition(a[0].toInt(), a[1].toInt(), a[2].toInt());
             return none();
         },
         false,
         [](const Args& a) {
             QString why = checkCoordinate("The left edge", a[0].toInt());
             if (why.isEmpty()) why = checkCoordinate("The top edge", a[1].toInt());
             if (why.isEmpty()) why = checkShowCommand(a[2].toInt());
             return why;
         }},
    };
    return table;
}

// Linear search by exact, case-sensitive name; returns nullptr when nothing matches.
const Property* findProperty(const QString& name) {
    for (const Property& p : properties()) {
        if (name == QLatin1String(p.name)) return &p;
    }
    return nullptr;
}

// A variant in the wire type of the property (a client may send an int64 for a long).
QVariant toWireType(const char* type, const QVariant& value) {
    // Only the first letter counts; every type other than s, b and n becomes a 32-bit int.
    switch (type[0]) {
        case 's':
            return QVariant(value.toString());
        case 'b':
            return QVariant(value.toBool());
        case 'n':
            return QVariant::fromValue(static_cast<qint16>(value.toInt()));
        default:
            return QVariant(static_cast<qint32>(value.toInt()));
    }
}

// The signature QtDBus gives a demarshalled argument.
QString signatureOf(const QVariant& v) {
    // Maps the demarshalled Qt type back to its D-Bus letter. Any other type gives "?", which
    // equals no property type, so Set refuses it.
    switch (v.metaType().id()) {
        case QMetaType::QString:
            return QStringLiteral("s");
        case QMetaType::Bool:
            return QStringLiteral("b");
        case QMetaType::Int:
            return QStringLiteral("i");
        case QMetaType::Short:
            return QStringLiteral("n");
        default:
            if (v.canConvert<QDBusVariant>()) return QStringLiteral("v");
            return QStringLiteral("?");
    }
}

// The match must be exact: a short sent for an "i" property gives "n" and is refused.
bool typeMatches(const char* type, const QVariant& v) {
    return signatureOf(v) == QLatin1String(type);
}

// Derives the introspection access attribute from which of the two lambdas exist; each table entry
// has at least one of them.
QString access(const Property& p) {
    if (p.get && p.set) return QStringLiteral("readwrite");
    return p.get ? QStringLiteral("read") : QStringLiteral("write");
}

}  // namespace

// The window may be null. Nothing is then registered, and every member gives its no-window answer.
CSendraDlgAutoProxy::CSendraDlgAutoProxy(CSendraDlg* window, QString client, QObject* parent)
    : QDBusVirtualObject(parent), m_window(window), m_client(std::move(client)) {
    if (m_window) m_window->SetAutomationObject(this);
}

CSendraDlgAutoProxy::~CSendraDlgAutoProxy() {
    // m_window is a QPointer and reads null once the window is destroyed, so the release is
    // skipped then. Otherwise the window gets the flag set through SetCloseWindowOnRelease.
    if (m_window) m_window->ReleaseAutomationObject(m_closeOnRelease);
}

// --------------------------------------------------------------------------------------
// The members

QString CSendraDlgAutoProxy::GetXferDirectory() const {
    // Returns empty text when the window is gone.
    return m_window ? QString::fromStdString(m_window->TransferDirectory()) : QString();
}

void CSendraDlgAutoProxy::SetXferDirectory(const QString& directory) {
    // A refused directory is the window's business: it tells the user, the client learns
    // nothing.
    if (m_window) m_window->ChangeTransferDirectory(directory.toStdString());
}

bool CSendraDlgAutoProxy::GetOverwriteWarning() const {
    // False without a window, otherwise the window's bit kWarnBit.
    return m_window && m_window->WriteWarningBit(kWarnBit);
}

void CSendraDlgAutoProxy::SetOverwriteWarning(bool on) {
    if (m_window) m_window->SetWriteWarningBit(kWarnBit, on);
}

bool CSendraDlgAutoProxy::GetOverwriteAutoBackup() const {
    return m_window && m_window->WriteWarningBit(kBackupBit);
}

void CSendraDlgAutoProxy::SetOverwriteAutoBackup(bool on) {
    if (m_window) m_window->SetWriteWarningBit(kBackupBit, on);
}

qint32 CSendraDlgAutoProxy::GetErrorStatus() const {
    // Without a window the result is kNoWindowStatus.
    return static_cast<qint32>(m_window ? m_window->ErrorStatus() : kNoWindowStatus);
}

QString CSendraDlgAutoProxy::GetErrorString() const {
    // Trailing spaces, tabs and line breaks are cut, so "Done\r\n" becomes "Done"; a text made
    // only of them becomes empty.
    const std::string text = ResultText(static_cast<XferResult>(GetErrorStatus()));
    const auto end = text.find_last_not_of(" \r\n\t");
    return QString::fromStdString(end == std::string::npos ? std::string()
                                                           : text.substr(0, end + 1));
}

void CSendraDlgAutoProxy::SetVisible(qint32 show) {
    if (m_window) m_window->ShowWithCommand(show);
}

QString CSendraDlgAutoProxy::GetProgressMsg() const {
    return m_window ? m_window->ProgressText() : QString();
}

// 0 without a window.
qint32 CSendraDlgAutoProxy::GetProgress() const {
    return m_window ? m_window->ProgressPercent() : 0;
}

qint32 CSendraDlgAutoProxy::GetProtocol() const {
    // -1 without a window.
    return m_window ? m_window->Protocol() : -1;
}

void CSendraDlgAutoProxy::SetProtocol(qint32 protocol) {
    if (m_window) m_window->ChangeProtocol(protocol);
}

bool CSendraDlgAutoProxy::ReceiveFile() {
    if (!m_window) return false;
    // false asks for a single receive, and ReceiveFilesContinuous passes true. The true result
    // means only that a window took the request, not how the transfer ends.
    m_window->AutoReceive(false);
    return true;
}

bool CSendraDlgAutoProxy::SetPort(const QString& port, qint32 baud, qint32 cradleType) {
    if (!m_window) return false;
    m_window->AutoSetPort(port.toStdString(), baud, cradleType);
    return true;
}

bool CSendraDlgAutoProxy::TransmitFile(const QString& path) {
    if (!m_window) return false;
    m_window->AutoTransmitFile(path.toStdString());
    return true;
}

bool CSendraDlgAutoProxy::IsBusy() const {
    // Reports busy when the window is gone, so a client polling for idle never sees it without a
    // window.
    return !m_window || m_window->IsAutomationBusy();
}

bool CSendraDlgAutoProxy::SelectAndTransmitFile() {
    if (!m_window) return false;
    m_window->AutoSelectAndTransmitFile();
    return true;
}

bool CSendraDlgAutoProxy::ConfigSheet() {
    if (!m_window) return false;
    m_window->AutoConfigSheet();
    return true;
}

bool CSendraDlgAutoProxy::ReceiveFilesContinuous() {
    if (!m_window) return false;
    m_window->AutoReceive(true);
    return true;
}

bool CSendraDlgAutoProxy::IsReceivedFile() const {
    // True while the window's received list holds a name, which GetReceivedFileName then takes.
    return m_window && !m_window->ReceivedList().IsEmpty();
}

QString CSendraDlgAutoProxy::GetReceivedFileName() {
    if (!m_window) return {};
    std::string name;
    // Takes the first name from the window's list into `name`.
    m_window->ReceivedList().TakeFirst(name);
    return QString::fromStdString(name);
}

void CSendraDlgAutoProxy::Abort() {
    if (m_window) m_window->AutoAbort();
}

qint16 CSendraDlgAutoProxy::GetSecurity() const {
    // 0 without a window.
    return static_cast<qint16>(m_window ? m_window->LockBits() : 0);
}

void CSendraDlgAutoProxy::SetSecurity(qint16 bits) {
    if (m_window) m_window->SetLockBits(bits);
}

void CSendraDlgAutoProxy::SetPosition(qint32 x, qint32 y, qint32 show) {
    if (m_window) m_window->SetPosition(x, y, show);
}

// --------------------------------------------------------------------------------------
// The bus side

QString CSendraDlgAutoProxy::introspect(const QString&) const {
    // Returns only this interface's element; QtDBus wraps it in the node together with the
    // standard interfaces.
    QString xml = QStringLiteral("  <interface name=\"%1\">\n").arg(QLatin1String(kInterface));
    const auto idNote = [](int id) {
        return QStringLiteral(
                   "      <annotation name=\"com.talvern.Sendra2.DispatchId\" value=\"%1\"/>\n")
            .arg(id);
    };
    // Merges the two id-sorted tables the way a merge sort does, so members come out in dispatch
    // order. A property goes first while its id is lower than the next method's, or once the
    // methods are used up.
    std::size_t p = 0;
    std::size_t m = 0;
    while (p < properties().size() || m < methods().size()) {
        if (p < properties().size() &&
            (m == methods().size() || properties()[p].id < methods()[m].id)) {
            const Property& prop = properties()[p++];
            xml += QStringLiteral("    <property name=\"%1\" type=\"%2\" access=\"%3\">\n")
                       .arg(QLatin1String(prop.name), QLatin1String(prop.type), access(prop));
            xml += idNote(prop.id) + QStringLiteral("    </property>\n");
            continue;
        }
        const Method& method = methods()[m++];
        xml += QStringLiteral("    <method name=\"%1\">\n").arg(QLatin1String(method.name));
        // The default names a, b and c cover up to three arguments, the most any method takes.
        // SetPort, TransmitFile, SetSecurity and SetPosition get their own names by id.
        static const char* const names[] = {"a", "b", "c"};
        static const char* const setPortNames[] = {"port", "baud", "cradleType"};
        static const char* const positionNames[] = {"x", "y", "show"};
        const QString in = QLatin1String(method.in);
        for (int i = 0; i < in.size(); ++i) {
            const char* name = names[i];
            if (method.id == 11) name = setPortNames[i];
            if (method.id == 22) name = positionNames[i];
            if (method.id == 12) name = "path";
            if (method.id == 21) name = "bits";
            xml += QStringLiteral("      <arg name=\"%1\" type=\"%2\" direction=\"in\"/>\n")
                       .arg(QLatin1String(name), in.mid(i, 1));
        }
        // Methods with an empty `out` get no out argument.
        if (method.out[0] != '\0') {
            xml += QStringLiteral("      <arg name=\"result\" type=\"%1\" direction=\"out\"/>\n")
                       .arg(QLatin1String(method.out));
        }
        xml += idNote(method.id) + QStringLiteral("    </method>\n");
    }
    return xml + QStringLiteral("  </interface>\n");
}

bool CSendraDlgAutoProxy::handleMessage(const QDBusMessage& msg,
                                        const QDBusConnection& connection) {
    // Standard Introspect and Ping calls without an interface, and calls to foreign interfaces,
    // are returned unhandled. A call with no interface and any other member goes on to the method
    // lookup.
    const QString interface = msg.interface();
    const bool isProperties = interface == QLatin1String(kPropertiesInterface);
    const bool standard = interface.isEmpty() && (msg.member() == QLatin1String("Introspect") ||
                                                  msg.member() == QLatin1String("Ping"));
    if (standard ||
        (!isProperties && !interface.isEmpty() && interface != QLatin1String(kInterface))) {
        return false;  // Introspectable and Peer: QtDBus answers them
    }
    QDBusConnection bus(connection);
    // Every call handled here is refused unless the sender's name equals the client name given at
    // construction.
    if (msg.service() != m_client) {
        bus.send(msg.createErrorReply(
            QLatin1String(kAccessDenied),
            QStringLiteral("Only the client this server was started for may use it")));
        return true;
    }
    const QString member = msg.member();
    const Args args = msg.arguments();
    // Sends an error reply and returns true, which tells QtDBus the message has been answered.
    auto fail = [&](const char* name, const QString& text) {
        bus.send(msg.createErrorReply(QLatin1String(name), text));
        return true;
    };

    if (isProperties) {
        const QString sig = msg.signature();
        // GetAll with an empty interface name or this one returns every readable property; Visible
        // is write-only and is left out.
        if (member == QLatin1String("GetAll") && sig == QLatin1String("s")) {
            if (args[0].toString() != QLatin1String(kInterface) && !args[0].toString().isEmpty()) {
                return fail(kInvalidArgs,
                            QStringLiteral("No such interface \"%1\"").arg(args[0].toString()));
            }
            QVariantMap all;
            for (const Property& p : properties()) {
                if (p.get) all.insert(QLatin1String(p.name), p.get(*this));
            }
            bus.send(msg.createReply(QVariant::fromValue(all)));
            return true;
        }
        // Get and Set are recognized only with their exact signatures; anything else on the
        // Properties interface gets UnknownMethod.
        const bool get = member == QLatin1String("Get") && sig == QLatin1String("ss");
        const bool set = member == QLatin1String("Set") && sig == QLatin1String("ssv");
        if (!get && !set)
            return fail(kUnknownMethod,
                        QStringLiteral("No such method \"%1\" (%2)").arg(member, sig));
        if (args[0].toString() != QLatin1String(kInterface) && !args[0].toString().isEmpty()) {
            return fail(kInvalidArgs,
                        QStringLiteral("No such interface \"%1\"").arg(args[0].toString()));
        }
        const Property* p = findProperty(args[1].toString());
        if (!p)
            return fail(kUnknownProperty,
                        QStringLiteral("No such property \"%1\"").arg(args[1].toString()));
        if (get) {
            if (!p->get) {
                return fail(
                    kInvalidArgs,
                    QStringLiteral("Property \"%1\" is not readable").arg(QLatin1String(p->name)));
            }
            // The value is wrapped in QDBusVariant so that it goes out as the variant the
            // Properties interface replies with.
            bus.send(msg.createReply(QVariant::fromValue(QDBusVariant(p->get(*this)))));
            return true;
        }
        if (!p->set) {
            return fail(kReadOnly,
                        QStringLiteral("Property \"%1\" is read-only").arg(QLatin1String(p->name)));
        }
        // The steps run unwrap, exact type match, convert, check, then set, so a value refused at
        // any step leaves the window untouched. For example, a Visible value beyond
        // kMaxShowCommand gets InvalidArgs with checkShowCommand's text.
        const QVariant value = args[2].value<QDBusVariant>().variant();
        if (!typeMatches(p->type, value)) {
            return fail(kInvalidArgs, QStringLiteral("Property \"%1\" has type \"%2\"")
                                          .arg(QLatin1String(p->name), QLatin1String(p->type)));
        }
        const QVariant typed = toWireType(p->type, value);
        if (p->check) {
            const QString why = p->check(typed);
            if (!why.isEmpty()) return fail(kInvalidArgs, why);
        }
        p->set(*this, typed);
        bus.send(msg.createReply());
        return true;
    }

    // Methods are found by name. Because the signature must equal `in` exactly, the check and the
    // call can index args freely.
    for (const Method& method : methods()) {
        if (member != QLatin1String(method.name)) continue;
        if (msg.signature() != QLatin1String(method.in)) {
            return fail(kInvalidArgs, QStringLiteral("%1 takes the arguments \"%2\"")
                                          .arg(member, QLatin1String(method.in)));
        }
        if (method.check) {
            const QString why = method.check(args);
            if (!why.isEmpty()) return fail(kInvalidArgs, why);
        }
        // Captures copies of the message and of the out signature, so the reply can still be built
        // after handleMessage has returned.
        auto answer = [msg, out = method.out](QDBusConnection c, const QVariant& result) {
            c.send(out[0] == '\0' ? msg.createReply() : msg.createReply(result));
        };
        if (method.deferred) {
            // A modal dialog runs outside the bus's dispatch; the client waits for its end.
            msg.setDelayedReply(true);
            // The call runs from the event loop after this dispatch has returned, and the client's
            // reply waits until it finishes. If the proxy reads null by then, the answer is false.
            QPointer<CSendraDlgAutoProxy> self(this);
            const auto call = method.call;
            QTimer::singleShot(0, this, [self, call, answer, bus] {
                answer(bus, self ? call(*self, {}) : QVariant(false));
            });
            return true;
        }
        // The reply is sent at once with the call's result.
        answer(bus, method.call(*this, args));
        return true;
    }
    // No method in the table has this member name.
    return fail(kUnknownMethod, QStringLiteral("No such method \"%1\"").arg(member));
}

}  // namespace sendra
