#pragma once
// What the Cisco window (Form2) and the Proxim window (Form1) have in common: framed fields
// named after the controls, the Quick Help panel, the opening and closing steps, the
// commands behind the buttons, and the checks of typed values before anything is written.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "netsetup/Commands.h"
#include "netsetup/FieldCheck.h"
#include "netsetup/NetSetupContext.h"
#include "netsetup/SettingsFile.h"

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace netsetup {

// The value a field edits, as the forms hand it to addField.
template <std::string NetSetupValues::*member>
std::string& field(NetSetupValues& values) {
    return values.*member;
}

class ConfiguratorForm : public QWidget {
    Q_OBJECT

public:
    ~ConfiguratorForm() override;

    // The closing steps: every field is checked, then the position and the fields are saved.
    // False (after a message naming the field; nothing saved) when a field holds text that
    // cannot be written, so the window stays open with what the user typed.
    bool Unload();

    // Set by the program: the switch button, Exit, and the close box after a good Unload.
    std::function<void()> onSwitch;
    std::function<void()> onExit;
    std::function<void()> onClosed;

    // The buttons' behaviours, as the clicks run them.
    void cmdDefault_Click();
    void cmdDefault_RightClick();
    void cmdIncIP_Click();
    void cmdVNet_Click();
    void cmdVNet_RightClick();
    void cmdVPCTCP_Click();
    void cmdVPCTCP_RightClick();
    void cmdXfer_Click();
    void butStackins_Click();

protected:
    ConfiguratorForm(NetSetupContext& context, const char* formName);

    // A field whose text is one settings variable.
    struct Field {
        QWidget* control;  // QLineEdit or QComboBox
        QString caption;
        std::function<std::string&(NetSetupValues&)> variable;
        FieldKind kind;
    };

    QLineEdit* makeText(const char* name, int maxLength = 0);
    QComboBox* makeList(const char* name, const QStringList& entries);
    QPushButton* makeButton(const char* name, const char* caption);
    // The frame with its one control, placed in the grid and registered as a field.
    QGroupBox* addField(QGridLayout* grid, int row, int column, const char* frameName,
                        const char* caption, QWidget* control,
                        std::function<std::string&(NetSetupValues&)> variable,
                        FieldKind kind = FieldKind::Text);
    // Mouse-over shows the control's Quick Help text.
    void attachHelp(QWidget* control);
    // The command buttons and the Quick Help frame under the fields.
    QWidget* buildCommandArea(const char* viewCaption, const char* switchName,
                              const char* switchCaption);

    // Runs the opening steps; the windows call it at the end of their constructors.
    void Open();

    // The window's parts of the opening and closing steps and of the commands.
    virtual ValuesSection programSection() const = 0;
    virtual ValuesSection defaultSection() const = 0;
    // After the fields were filled from the settings variables (at opening, or from the
    // defaults).
    virtual void applyLoadedValues(bool fromDefaults) { (void)fromDefaults; }
    // The values of the window's options and boxes, for the generators and the defaults.
    virtual void collectOptions(NetSetupValues& values) const { (void)values; }
    virtual std::vector<std::string> writeConfigFiles(const NetSetupValues& values) const = 0;
    // The window's own configuration file (generated, template).
    virtual const char* ownOutput() const = 0;
    virtual const char* ownTemplate() const = 0;

    void putFields(const NetSetupValues& values);
    NetSetupValues fieldValues() const;

    NetSetupContext& m_context;
    const char* m_formName;
    std::vector<Field> m_fields;
    QLineEdit* m_ipAddress = nullptr;
    QComboBox* m_subNetMask = nullptr;
    QLineEdit* m_router = nullptr;
    QLineEdit* m_dns = nullptr;
    QPlainTextEdit* m_description = nullptr;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // nullopt when every field can be written; with IP addresses when the fields go into
    // configuration files.
    std::optional<std::string> checkFields(bool ipAddresses) const;
    bool checkAndReport(bool ipAddresses);
    // Writes the configuration files from the fields; false (after a message) when a check
    // failed or a file could not be written.
    bool writeFromFields();
    void view(const std::filesystem::path& file);
    void transfer(const std::vector<std::filesystem::path>& files);
    void start(const Command& command, const char* what);
    void message(const std::string& text, MessageKind kind);
    void restoreFormPosition();
    void centerForm();
    void saveFormPosition();
    double twipsPerPixel() const;

    bool m_unloaded = false;
};

}  // namespace netsetup
