// A second engine as a test peer: runs one receive job (or one transmit job) on an in-memory
// line that is joined to this program's standard input and output, so that a test can put
// two engines at the two ends of one stream.
//
//   xfer_peer receive <kind> <directory>
//   xfer_peer send <kind> <directory> <file>...
//
// Exit code 0 when the job returned 0, else 1; the job result goes to standard error.

#include <cstdio>
#include <string>

#include "LineBridge.h"
#include "sendra/DragDrop.h"
#include "sendra/cradle/CradleKinds.h"
#include "sendra/engine/XferEngine.h"
#include "sendra/serial/MemoryLine.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: xfer_peer receive|send <kind> <directory> [file...]\n");
        return 2;
    }
    const std::string job = argv[1];
    sendra::MemoryLine line;
    sendra::CDragDrop queue;
    sendra::CXferEngine engine(nullptr, nullptr);
    engine.SetDeviceProvider(&line.provider());
    enginetest::LineBridge bridge(line, 0, 1, false);
    if (engine.SetupPort("COM1", 115200, sendra::kCradleSlim) != 0 ||
        !engine.SetProtocol(std::stoi(argv[2])) || !engine.SetupDirectory(argv[3])) {
        std::fprintf(stderr, "xfer_peer: set-up failed\n");
        return 2;
    }
    for (int i = 4; i < argc; ++i) queue.Add(argv[i]);
    engine.SetSendQueue(&queue);
    const sendra::XferResult r = job == "send" ? engine.XmitFiles() : engine.ReceiveFiles(false);
    std::fprintf(stderr, "xfer_peer: %s result 0x%08X\n", job.c_str(), r);
    engine.StopLineEvents();
    return r == 0 ? 0 : 1;
}
