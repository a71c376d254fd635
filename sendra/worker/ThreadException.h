#pragma once
// The failure of a thread-object operation (start, stop, kill, queueing a command).

#include <exception>
#include <functional>
#include <string>

namespace sendra {

class CThread;

class CThreadException : public std::exception {
public:
    enum Code : int {
        kCreateFailed = 1,    // Start: the thread could not be created (system text)
        kAlreadyStarted = 2,  // Start: the thread already runs
        kKillFailed = 3,      // Kill: the thread could not be terminated (system text)
        kEventFailed = 4,     // Start: the command event could not be created (system text)
        kQueueFailed = 5,     // Start, Stop, PostCommand: a command could not be queued
    };

    static constexpr const char* kAlreadyStartedText = "Thread is already started!";

    CThreadException(const CThread* thread, int code, std::string message);

    // The thread object concerned; it may be gone by the time the exception is looked at.
    const CThread* GetThread() const { return m_thread; }
    int GetCode() const { return m_code; }
    const std::string& GetErrorMessage() const { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

    // Shows the message to the user (a message box in the program). Any thread.
    void ReportError() const;
    // Shows any message the same way (a failure that is not a thread operation's).
    static void ReportMessage(const std::string& message);

    // How ReportError shows a message. The program installs its message-box function at
    // start-up; until then messages go to standard error. Not for use while threads report.
    using Reporter = std::function<void(const std::string& message)>;
    static void SetReporter(Reporter reporter);

private:
    const CThread* m_thread;
    int m_code;
    std::string m_message;
};

}  // namespace sendra
