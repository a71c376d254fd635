#!/usr/bin/python3
"""Send a file to the Veltrix terminal through sendra's automation object.

    sendra_client.py FILE [PORT]
    sendra_client.py --choose [PORT]

PORT is a port name as sendra takes it (ttyUSB0, /dev/ttyS1, rfc2217://host:port); without
it sendra keeps the port of its settings. --choose lets the user pick the file in sendra's
file dialog. Needs python3-dbus and a session bus.
"""

import sys
import time

import dbus

IFACE = "Sendra2.Application"
PROPS = "org.freedesktop.DBus.Properties"
# SelectAndTransmitFile and ConfigSheet answer when the user closes their dialog; D-Bus's
# default of 25 s would end the call with NoReply while the dialog is still open.
USER_TIMEOUT = 3600  # seconds


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    path = sys.argv[1]
    port = sys.argv[2] if len(sys.argv) > 2 else ""

    bus = dbus.SessionBus()
    # The factory starts a sendra of our own and answers with its bus name.
    factory = bus.get_object("com.talvern.Sendra2", "/com/talvern/Sendra2")
    name = factory.CreateInstance(dbus_interface="com.talvern.Sendra2.Factory", timeout=60)
    sendra = bus.get_object(name, "/Sendra2/Application")
    app = dbus.Interface(sendra, IFACE)
    props = dbus.Interface(sendra, PROPS)

    props.Set(IFACE, "Protocol", dbus.Int32(0))          # Y-Modem
    app.SetPort(port, -1, -1)                            # -1: keep baud rate and cradle type
    while app.IsBusy():                                  # the port set-up
        time.sleep(0.2)
    if props.Get(IFACE, "ErrorStatus") != 0:
        print("port: " + props.Get(IFACE, "ErrorString"), file=sys.stderr)
        return 1

    if path == "--choose":
        app.SelectAndTransmitFile(timeout=USER_TIMEOUT)
    else:
        app.TransmitFile(path)
    while app.IsBusy():
        print("\r%3d%% %s" % (props.Get(IFACE, "Progress"), props.Get(IFACE, "ProgressMsg")),
              end="", flush=True)
        time.sleep(0.2)
    print()
    status = int(props.Get(IFACE, "ErrorStatus")) & 0xFFFFFFFF
    print("result 0x%X: %s" % (status, props.Get(IFACE, "ErrorString")))
    # Leaving the bus releases the object; our sendra closes with it.
    return 0 if status == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
