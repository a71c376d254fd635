// A second engine as a test peer: runs one receive job (or one transmit job) on a serial port
// of its own (a pty slave that the test joins to the other engine's port).
//
//   xfer_peer receive <kind> <directory> <port>
//   xfer_peer send <kind> <directory> <port> <file>...
//
// Exit code 0 when the job returned 0, else 1; the job result goes to standard error. With
// VELTRIX_PEER_LOG_DIR set, the engine logs every level into sendra_0.log there.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sendra/DragDrop.h"
#include "sendra/cradle/CradleKinds.h"
#include "sendra/engine/XferEngine.h"
#include "sendra/log/CLogSystem.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: xfer_peer receive|send <kind> <directory> <port> [file...]\n");
        return 2;
    }
    const std::string job = argv[1];
    sendra::CLogSystem log;
    if (const char* dir = std::getenv("VELTRIX_PEER_LOG_DIR")) {
        sendra::LogParams params;
        params.maxLevel = 6;
        params.fileCount = 1;
        params.headerTitle = "xfer_peer";
        params.appName = "sendra";
        params.logDir = dir;
        if (log.Open(params, true)) sendra::SetAppLog(&log);
    }
    sendra::CDragDrop queue;
    sendra::CXferEngine engine(nullptr, nullptr);
    if (engine.SetupPort(argv[4], 115200, sendra::kCradleSlim) != 0 ||
        !engine.SetProtocol(std::stoi(argv[2])) || !engine.SetupDirectory(argv[3])) {
        std::fprintf(stderr, "xfer_peer: set-up failed\n");
        return 2;
    }
    for (int i = 5; i < argc; ++i) queue.Add(argv[i]);
    engine.SetSendQueue(&queue);
    const sendra::XferResult r = job == "send" ? engine.XmitFiles() : engine.ReceiveFiles(false);
    std::fprintf(stderr, "xfer_peer: %s result 0x%08X\n", job.c_str(), r);
    sendra::SetAppLog(nullptr);
    return r == 0 ? 0 : 1;
}
