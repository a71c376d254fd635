/*
 * Shared machinery behind the two configurator windows. Each addField call records a control, its
 * caption, an accessor into NetSetupValues and a kind, and putFields and fieldValues move values
 * both ways through that one list. Open reads the window's program section into the shared context
 * and fills the fields. Unload checks them, then writes them back to that section. The view and
 * transfer commands first check the fields and have the window's writeConfigFiles generate the
 * files, then start a program through the context. The form filters events on its buttons and
 * frames to show Quick Help on mouse-over and to run right clicks.
 */
#include "netsetup/ConfiguratorForm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "netsetup/ConfigFiles.h"
#include "netsetup/QuickHelp.h"

namespace netsetup {

namespace {

// Anything that is neither a line edit nor a combo box reads as empty. For the editable lists from
// makeList, currentText is whatever is typed in the list's edit line.
QString controlText(const QWidget* control) {
    if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    if (auto* list = qobject_cast<const QComboBox*>(control)) return list->currentText();
    return {};
}

// The property of a text field that holds how many characters may be typed into it.
constexpr const char* kTypingLimit = "typingLimit";

// For a combo box, setEditText shows the text even when it is none of the list's entries, so a
// stored value never has to match an entry.
void setControlText(QWidget* control, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        // A stored value longer than what may be typed comes back whole: cutting it here
        // would write the cut value back when the window closes, without a word.
        const QVariant limit = edit->property(kTypingLimit);
        // Only text fields from makeText with a positive limit carry the property. Example: limit
        // 32 and a stored value of 40 characters gives a maximum length of 40.
        if (limit.isValid())
            edit->setMaxLength(std::max<int>(limit.toInt(), static_cast<int>(text.size())));
        edit->setText(text);
    }
    if (auto* list = qobject_cast<QComboBox*>(control)) list->setEditText(text);
}

// Files for the terminal are 8-bit text; what the user types is kept as Latin-1 bytes.
std::string toBytes(const QString& text) {
    // Qt turns characters above 0xFF into '?'. Unload, the default save and the file commands all
    // run checkFields first, and it rejects such characters, so on those paths the conversion
    // loses nothing.
    return text.toLatin1().toStdString();
}

QString fromBytes(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// The name pointer is kept, not copied, so it must outlive the window; both windows pass string
// literals. With WA_DeleteOnClose off, an accepted close leaves the object alive.
ConfiguratorForm::ConfiguratorForm(NetSetupContext& context, const char* formName)
    : m_context(context), m_formName(formName) {
    setObjectName(formName);
    setWindowTitle(kWindowCaption);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

ConfiguratorForm::~ConfiguratorForm() = default;

// With a maxLength of 0 or less, no limit and no property are set. Example of the edit hook: limit
// 16 and a loaded value of 20 characters; after one character is deleted the maximum becomes
// max(16, 19) = 19, so the text cannot grow back to 20.
QLineEdit* ConfiguratorForm::makeText(const char* name, int maxLength) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    if (maxLength > 0) {
        edit->setMaxLength(maxLength);
        edit->setProperty(kTypingLimit, maxLength);
        // A longer stored value may be shortened by typing, never lengthened.
        connect(edit, &QLineEdit::textEdited, edit, [edit, maxLength] {
            edit->setMaxLength(std::max<int>(maxLength, static_cast<int>(edit->text().size())));
        });
    }
    return edit;
}

// NoInsert keeps typed text out of the entries. Clearing the edit text stops the first entry from
// showing as if it were the stored value; putFields sets the real text afterwards.
QComboBox* ConfiguratorForm::makeList(const char* name, const QStringList& entries) {
    // An editable list: the user may pick an entry or type any text.
    auto* list = new QComboBox;
    list->setObjectName(name);
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    // What is typed is what is written: no completion turns "3" into "30" or "P" into
    // "PSP" (or "on" into "ON") when the user moves on.
    list->setCompleter(nullptr);
    list->addItems(entries);
    list->setEditText(QString());
    return list;
}

// Help is attached so that the event filter sees both the mouse entering the button and
// right-button releases on it.
QPushButton* ConfiguratorForm::makeButton(const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromLatin1(caption));
    button->setObjectName(name);
    attachHelp(button);
    return button;
}

// The filter goes on the frame rather than the control, so Quick Help is looked up under the
// frame's name. The order of addField calls fixes which field checkFields reports first. The frame
// is returned so that a window can enable or disable it as a whole.
QGroupBox* ConfiguratorForm::addField(QGridLayout* grid, int row, int column, const char* frameName,
                                      const char* caption, QWidget* control,
                                      std::function<std::string&(NetSetupValues&)> variable,
                                      FieldKind kind) {
    auto* frame = new QGroupBox(QString::fromLatin1(caption));
    frame->setObjectName(frameName);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->addWidget(control);
    grid->addWidget(frame, row, column);
    attachHelp(frame);
    m_fields.push_back(Field{control, QString::fromLatin1(caption), std::move(variable), kind});
    return frame;
}

// This form becomes the filter; eventFilter handles Enter and right-button release for every
// widget registered here.
void ConfiguratorForm::attachHelp(QWidget* control) {
    control->installEventFilter(this);
}

// Builds eight buttons in a four-by-two grid beside the Quick Help frame, which takes all extra
// width (stretch 1 against 0). It also creates m_description, which eventFilter writes to, so
// every window calls this before it can be shown.
QWidget* ConfiguratorForm::buildCommandArea(const char* viewCaption, const char* switchName,
                                            const char* switchCaption) {
    auto* area = new QWidget;
    auto* layout = new QHBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* buttons = new QGridLayout;
    QPushButton* defaults = makeButton("cmdDefault", "Default Settings");
    QPushButton* increment = makeButton("cmdIncIP", "Increment IP");
    QPushButton* viewOwn = makeButton("cmdVNet", viewCaption);
    QPushButton* viewTcpIp = makeButton("cmdVPCTCP", "View PCTCP.INI");
    QPushButton* transfer = makeButton("cmdXfer", "Transfer Configuration Files");
    QPushButton* stack = makeButton("butStackins", "Transfer Stack");
    QPushButton* other = makeButton(switchName, switchCaption);
    QPushButton* exit = makeButton("cmdExit", "Exit");
    buttons->addWidget(defaults, 0, 0);
    buttons->addWidget(increment, 0, 1);
    buttons->addWidget(viewOwn, 1, 0);
    buttons->addWidget(viewTcpIp, 1, 1);
    buttons->addWidget(transfer, 2, 0);
    buttons->addWidget(stack, 2, 1);
    buttons->addWidget(other, 3, 0);
    buttons->addWidget(exit, 3, 1);
    layout->addLayout(buttons, 0);

    connect(defaults, &QPushButton::clicked, this, [this] { cmdDefault_Click(); });
    connect(increment, &QPushButton::clicked, this, [this] { cmdIncIP_Click(); });
    connect(viewOwn, &QPushButton::clicked, this, [this] { cmdVNet_Click(); });
    connect(viewTcpIp, &QPushButton::clicked, this, [this] { cmdVPCTCP_Click(); });
    connect(transfer, &QPushButton::clicked, this, [this] { cmdXfer_Click(); });
    connect(stack, &QPushButton::clicked, this, [this] { butStackins_Click(); });
    // onSwitch and onExit are set by the program; while they are unset these buttons do nothing.
    connect(other, &QPushButton::clicked, this, [this] {
        if (onSwitch) onSwitch();
    });
    connect(exit, &QPushButton::clicked, this, [this] {
        if (onExit) onExit();
    });

    auto* help = new QGroupBox(QStringLiteral("Quick Help"));
    help->setObjectName("frameDescription");
    auto* helpLayout = new QVBoxLayout(help);
    m_description = new QPlainTextEdit;
    m_description->setObjectName("Description");
    m_description->setReadOnly(true);
    m_description->setMinimumHeight(90);
    helpLayout->addWidget(m_description);
    layout->addWidget(help, 1);
    return area;
}

// The order matters: position first, then the values are read into the shared context, then the
// fields are filled, and only then may the window set its options from those values. Debug mode
// sticks because it lives in the shared context and nothing here clears it.
void ConfiguratorForm::Open() {
    // Debug mode, once on, stays on for both windows.
    if (DebugModeRequested(m_context.arguments)) m_context.debugMode = true;
    restoreFormPosition();
    m_context.settings.ReadValues(programSection(), m_context.values);
    putFields(m_context.values);
    applyLoadedValues(false);
}

// A copy is needed because each accessor returns a non-const reference.
void ConfiguratorForm::putFields(const NetSetupValues& values) {
    NetSetupValues copy = values;
    for (const Field& field : m_fields)
        setControlText(field.control, fromBytes(field.variable(copy)));
}

// Starts from the shared values, so settings without a field (viewer, transfer, stack) pass
// through unchanged. collectOptions then adds the window's options. m_context itself is not
// changed.
NetSetupValues ConfiguratorForm::fieldValues() const {
    NetSetupValues values = m_context.values;
    for (const Field& field : m_fields)
        field.variable(values) = toBytes(controlText(field.control));
    collectOptions(values);
    return values;
}

// Fields are checked in registration order: first for characters above 0xFF, then by
// CheckFieldText; the IP fields come only after all of them. The first problem found is the one
// returned.
std::optional<std::string> ConfiguratorForm::checkFields(bool ipAddresses) const {
    for (const Field& field : m_fields) {
        const QString text = controlText(field.control);
        for (QChar c : text) {
            if (c.unicode() > 0xFF)
                return "The field \"" + field.caption.toStdString() +
                       "\" contains the character \"" + QString(c).toStdString() +
                       "\", which the terminal's configuration files cannot hold. Please use "
                       "characters of the Latin-1 set only.";
        }
        if (auto problem = CheckFieldText(field.caption.toStdString(), toBytes(text), field.kind))
            return problem;
    }
    // The IP checks read m_ipAddress, m_subNetMask, m_router and m_dns, which both windows set in
    // their constructors.
    if (!ipAddresses) return std::nullopt;
    struct IpField {
        const QWidget* control;
        const char* caption;
        bool mayBeEmpty;
    };
    // Router and DNS may be left empty; IP Address and Subnet Mask may not.
    for (const IpField& ip :
         {IpField{m_ipAddress, "IP Address", false}, IpField{m_subNetMask, "Subnet Mask", false},
          IpField{m_router, "Router", true}, IpField{m_dns, "Domain Name Server (DNS)", true}}) {
        if (auto problem =
                CheckIPField(ip.caption, toBytes(controlText(ip.control)), ip.mayBeEmpty))
            return problem;
    }
    return std::nullopt;
}

bool ConfiguratorForm::checkAndReport(bool ipAddresses) {
    if (auto problem = checkFields(ipAddresses)) {
        message(*problem, MessageKind::Problem);
        return false;
    }
    return true;
}

// A second call returns true at once, so an explicit Unload followed by the close event saves only
// once. Only the Latin-1 and text checks run here; IP addresses are checked only when files are
// generated.
bool ConfiguratorForm::Unload() {
    if (m_unloaded) return true;
    if (!checkAndReport(false)) return false;
    saveFormPosition();
    // "Driver" keeps what was read, unless the user clicked the box since.
    const std::string driver = m_context.values.driver;
    m_context.values = fieldValues();
    m_context.values.driver = driver;
    m_context.settings.WriteValues(programSection(), m_context.values);
    m_unloaded = true;
    return true;
}

// An ignored event keeps the window open with the user's text; onClosed runs only after a close
// that was accepted.
void ConfiguratorForm::closeEvent(QCloseEvent* event) {
    if (!Unload()) {
        event->ignore();
        return;
    }
    event->accept();
    if (onClosed) onClosed();
}

// The defaults replace the shared values themselves, not just the fields, so all settings without
// a field change as well.
void ConfiguratorForm::cmdDefault_Click() {
    m_context.settings.ReadValues(defaultSection(), m_context.values);
    putFields(m_context.values);
    applyLoadedValues(true);
}

// Saves the fields as the window's defaults without checking IP addresses and without changing the
// shared values.
void ConfiguratorForm::cmdDefault_RightClick() {
    if (!checkAndReport(false)) return;
    if (!m_context.settings.WriteValues(defaultSection(), fieldValues()))
        message("The default settings could not be saved in \"" +
                    m_context.settings.path().string() + "\".",
                MessageKind::Problem);
}

void ConfiguratorForm::cmdIncIP_Click() {
    const std::string text = toBytes(m_ipAddress->text());
    if (text.empty()) return;
    m_ipAddress->setText(fromBytes(IncrementIP(text)));
}

// The files come from the field values; the shared values are not updated until Unload. All
// problems reported by the generator are shown in one message, one per line.
bool ConfiguratorForm::writeFromFields() {
    if (!checkAndReport(true)) return false;
    const std::vector<std::string> problems = writeConfigFiles(fieldValues());
    if (problems.empty()) return true;
    std::string text;
    for (const std::string& problem : problems) text += (text.empty() ? "" : "\n") + problem;
    message(text, MessageKind::Problem);
    return false;
}

// A left click writes both files, then shows the window's own generated file. A right click
// (cmdVNet_RightClick) shows its template without writing anything.
void ConfiguratorForm::cmdVNet_Click() {
    if (writeFromFields()) view(m_context.paths.outputFile(ownOutput()));
}

void ConfiguratorForm::cmdVNet_RightClick() {
    view(m_context.paths.templateFile(ownTemplate()));
}

void ConfiguratorForm::cmdVPCTCP_Click() {
    if (writeFromFields()) view(m_context.paths.outputFile(kTcpIpOutput));
}

void ConfiguratorForm::cmdVPCTCP_RightClick() {
    view(m_context.paths.templateFile(kTcpIpTemplate));
}

// Nothing is sent unless both files were written first.
void ConfiguratorForm::cmdXfer_Click() {
    if (!writeFromFields()) return;
    transfer({m_context.paths.outputFile(ownOutput()), m_context.paths.outputFile(kTcpIpOutput)});
}

// Sends the file named by the stack setting as it stands, with no check and no file generated.
void ConfiguratorForm::butStackins_Click() {
    transfer({m_context.values.rfStack});
}

void ConfiguratorForm::view(const std::filesystem::path& file) {
    Command command = ViewCommand(m_context.values.editor, file);
    platform::SpawnResult result = m_context.startProgram(command.argv);
    // A viewer setting that names a missing program falls back to the desktop's viewer.
    if (result.error == platform::err::FileNotFound && command.argv.front() != kDefaultViewer) {
        command = ViewCommand(kDefaultViewer, file);
        result = m_context.startProgram(command.argv);
    }
    if (result.error != platform::err::Success)
        message("The viewer could not be started: " + platform::errorText(result.error) + "\n\n" +
                    command.text,
                MessageKind::Problem);
}

// In debug mode the command line is shown instead of run.
void ConfiguratorForm::transfer(const std::vector<std::filesystem::path>& files) {
    const Command command =
        TransferCommand(m_context.values.comm, m_context.paths.programDirectory, files);
    if (m_context.debugMode) {
        message(command.text, MessageKind::Information);
        return;
    }
    const platform::SpawnResult result = m_context.startProgram(command.argv);
    if (result.error != platform::err::Success)
        message("The transfer program could not be started: " + platform::errorText(result.error) +
                    "\n\n" + command.text,
                MessageKind::Problem);
}

// Without a message handler in the context, problems pass silently.
void ConfiguratorForm::message(const std::string& text, MessageKind kind) {
    if (m_context.showMessage) m_context.showMessage(text, kind);
}

// Widgets were registered through attachHelp. For fields that is the frame, so the help shown
// belongs to the frame's name.
bool ConfiguratorForm::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::Enter) {
        const std::string_view help = QuickHelpText(m_formName, widget->objectName().toStdString());
        // Nothing clears the text when the mouse leaves.
        if (!help.empty())
            m_description->setPlainText(
                QString::fromLatin1(help.data(), static_cast<qsizetype>(help.size())));
    }
    // Right-button releases on the three buttons with right-click commands are consumed; other
    // widgets and events go on to the default handling.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        const QString name = widget->objectName();
        if (name == "cmdDefault") {
            cmdDefault_RightClick();
            return true;
        }
        if (name == "cmdVNet") {
            cmdVNet_RightClick();
            return true;
        }
        if (name == "cmdVPCTCP") {
            cmdVPCTCP_RightClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// There are 1440 twips to an inch, so at 96 dpi one pixel is 15 twips. 96 dpi is used when there
// is no screen or its reading is not positive.
double ConfiguratorForm::twipsPerPixel() const {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

// Example at 15 twips per pixel: a stored top of 1500 becomes (1500 / 15) + 0.5, truncated to 100
// pixels. Without a top the window is centred, and without a left it keeps its x. Without a height
// its size is left alone, and without a width its current width is kept.
void ConfiguratorForm::restoreFormPosition() {
    const FormPosition position = m_context.settings.ReadFormPosition(m_formName);
    const double twips = twipsPerPixel();
    auto pixels = [twips](float value) { return static_cast<int>(value / twips + 0.5); };
    if (position.top) {
        move(position.left ? pixels(*position.left) : x(), pixels(*position.top));
    } else {
        centerForm();
    }
    if (position.height)
        resize(position.width ? pixels(*position.width) : width(), pixels(*position.height));
}

// Centres on the whole screen geometry, offset by the screen's origin. Example: a 1920-pixel-wide
// screen at x 0 and a 600-pixel window give x = 960 − 300 = 660.
void ConfiguratorForm::centerForm() {
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) return;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    const double left = area.width() / 2.0 - width() / 2.0;
    const double top = area.height() / 2.0 - height() / 2.0;
    move(area.x() + static_cast<int>(left), area.y() + static_cast<int>(top));
}

// The values are stored in the order top, left, height, width. Example: a pixel position of 100 at
// 15 twips per pixel is saved as 1500.
void ConfiguratorForm::saveFormPosition() {
    const double twips = twipsPerPixel();
    auto toTwips = [twips](int value) { return static_cast<float>(value * twips); };
    const QPoint at = pos();
    m_context.settings.WriteFormPosition(m_formName, toTwips(at.y()), toTwips(at.x()),
                                         toTwips(height()), toTwips(width()));
}

}  // namespace netsetup
