#!/usr/bin/env python3
"""An RFC 2217 server (pyserial's port manager) in front of a loop-back serial port, for
the network port tests: bytes written come back, RTS drives CTS and DTR drives DSR.

Usage: rfc2217_loop_server.py PORTFILE
Listens on a free loopback port and writes its number to PORTFILE when ready."""

import os
import socket
import sys
import threading
import time

import serial
import serial.rfc2217


def serve(conn, port):
    lock = threading.Lock()

    class Connection:
        def write(self, data):
            with lock:
                conn.sendall(data)

    manager = serial.rfc2217.PortManager(port, Connection())
    alive = [True]

    def serial_to_network():
        while alive[0]:
            data = port.read(port.in_waiting or 1)
            if data:
                Connection().write(b"".join(manager.escape(data)))
            manager.check_modem_lines()

    reader = threading.Thread(target=serial_to_network, daemon=True)
    reader.start()
    try:
        while True:
            data = conn.recv(1024)
            if not data:
                break
            port.write(b"".join(manager.filter(data)))
    except OSError:
        pass
    alive[0] = False
    reader.join()
    conn.close()


def main():
    port = serial.serial_for_url("loop://", timeout=0.02)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    while True:
        conn, _ = listener.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        port.reset_input_buffer()
        serve(conn, port)


if __name__ == "__main__":
    main()
