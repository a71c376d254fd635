// A second engine as a test peer: runs one receive job (or one transmit job) on a serial port
// of its own (a pty slave that the test joins to the other engine's port).
//
//   xfer_peer receive <kind> <directory> <port>
//   xfer_peer send <kind> <directory> <port> <file>...
//
// Exit code 0 when the job returned 0, else 1; the job result goes to standard error.

#include <cstdio>
#include <string>

#include "sendra/DragDrop.h"
#include "sendra/cradle/CradleKinds.h"
#include "sendra/engine/XferEngine.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: xfer_peer receive|send <kind> <directory> <port> [file...]\n");
        return 2;
    }
    const std::string job = argv[1];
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
    return r == 0 ? 0 : 1;
}
