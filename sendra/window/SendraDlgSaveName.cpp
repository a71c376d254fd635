#include <QMetaObject>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/TtyDevice.h"
#include "sendra/engine/XferEngine.h"
#include "sendra/ui/FileDialogs.h"
#include "sendra/window/SendraDlg.h"
#include "sendra/window/TerminalProgress.h"
#include "sendra/worker/XferThread.h"

namespace sendra {

namespace {

// One question from the transfer thread. Whoever comes second sees the other's mark: the
// window does not set the answer event for a question the transfer thread gave up on, since
// by then the same event may be waiting for the overwrite answer.
struct SaveNameQuestion {
    std::mutex lock;
    bool abandoned = false;
    std::optional<std::filesystem::path> answer;
};

constexpr auto kSaveNameAnswerTime = std::chrono::milliseconds(CXferEngine::kOverwriteAnswerMs);
constexpr std::size_t kAnswerEventIndex = 2;  // in CXferBase::WaitList()

}  // namespace

void CSendraDlg::SetHeadless(bool headless) {
    m_bHeadless = headless;
    if (headless && m_pWorker) m_pWorker->Engine().SetSaveNameCallback(nullptr);
    // Nobody sees the bar: the progress goes to standard error, as a line that rewrites
    // itself on a terminal, as a start and a result line per file elsewhere.
    m_pTerminalProgress =
        headless ? std::make_unique<CTerminalProgress>(stderr, platform::standardErrorIsTerminal())
                 : nullptr;
}

void CSendraDlg::InstallSaveNameQuestion() {
    if (!m_pWorker || m_bHeadless) return;
    CXferEngine* engine = &m_pWorker->Engine();
    engine->SetSaveNameCallback(
        [this, engine](const std::string& proposed,
                       const std::filesystem::path& directory) -> std::optional<std::filesystem::path> {
            auto question = std::make_shared<SaveNameQuestion>();
            const std::string start =
                (directory / (proposed.empty() ? std::string("xmodem.dat") : proposed)).string();
            engine->AnswerEvent().reset();
            // The window outlives its worker, and a call queued for a deleted window is dropped.
            QMetaObject::invokeMethod(
                this,
                [this, engine, question, start] {
                    std::string name = start;
                    const bool chosen =
                        SaveFileDialog(this, name, {{"All Files (*.*)", "*.*"}});
                    std::lock_guard<std::mutex> guard(question->lock);
                    if (question->abandoned) return;
                    if (chosen) question->answer = std::filesystem::path(name);
                    engine->AnswerEvent().set();
                },
                Qt::QueuedConnection);
            const int ended = engine->WaitForEvents(kSaveNameAnswerTime, true);
            std::lock_guard<std::mutex> guard(question->lock);
            question->abandoned = true;
            engine->AnswerEvent().reset();
            if (ended != static_cast<int>(kAnswerEventIndex)) return std::nullopt;
            return question->answer;
        });
}

}  // namespace sendra
