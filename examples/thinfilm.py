#!/usr/bin/python3
# Calculates the spectrum of a Tarvex document in a hidden Tarvex, prints
# the total of the simulated counts and checks them, channel by channel,
# against the counts that the Spectrum object reads from the chart.
#
#   python3 thinfilm.py DOCUMENT.xtvd [--show]
#
# The document is copied into a temporary folder, which goes at the end,
# so that the original stays as it is. With --show the window of that
# Tarvex is shown with its legend until Enter is pressed.
import os, shutil, sys, tempfile
import dbus

bus = dbus.SessionBus()

# The first object of a client: the bus starts a hidden Tarvex for it.
factory = bus.get_object("org.orlavik.Tarvex", "/org/orlavik/Tarvex")
unique, path = factory.Acquire("App", dbus_interface="org.orlavik.Automation.Factory")
print("Tarvex process:", unique, flush=True)
# Further calls go to that process by its unique name. Calculations may
# take minutes: no call timeout.
app = dbus.Interface(bus.get_object(unique, path), "org.orlavik.Tarvex.IApp")
forever = 2**31 // 1000
# Further objects of that process come from its own factory.
server = bus.get_object(unique, "/org/orlavik/Tarvex")
factory_interface = "org.orlavik.Automation.Factory"
spectrum_path = None

def check(ok, what):
    # After a false answer LastMessage tells why (reading it clears it).
    if not ok:
        sys.exit(what + " failed:" + str(app.get_LastMessage()))

try:
    # The server runs in another folder: file names must be absolute.
    with tempfile.TemporaryDirectory() as folder:
        document = os.path.join(folder, os.path.basename(sys.argv[1]))
        shutil.copyfile(sys.argv[1], document)
        check(app.OpenAs(document, -1), "Opening " + document)
        check(app.CalculateSpectrum(timeout=forever), "The calculation")
        data = os.path.join(folder, "spectrum.dat")
        check(app.WriteSpectrumData(data), "Writing " + data)

        with open(data) as f:
            rows = [line.split("\t") for line in f.read().splitlines()]
        column = rows[0].index("simulated")
        print("Simulated counts: %.0f" % sum(float(r[column]) for r in rows[1:]))

        # The same counts from the chart: channel c at index c (the file
        # starts at channel 1 and holds 15 digits of each number).
        spectrum_path = server.CreateObject("Spectrum", dbus_interface=factory_interface)
        spectrum = dbus.Interface(bus.get_object(unique, spectrum_path), "org.orlavik.Tarvex.ISpectrum")
        counts = spectrum.DataArray(2)
        def chart(c):
            return float(counts[c]) if c < len(counts) else 0.0
        same = all(abs(float(r[column]) - chart(int(r[0]))) <= 1e-13 * abs(chart(int(r[0])))
                   for r in rows[1:])
        print("DataArray(2) equals the simulated column:", same)

        if "--show" in sys.argv:
            app.Show()
            app.put_LegendVisible(True)
            input("Press Enter to end. ")
finally:
    # Let go of the objects at the process that serves them: that Tarvex
    # then ends, without saving and without a question.
    if spectrum_path:
        server.ReleaseObject(spectrum_path, dbus_interface=factory_interface)
    server.ReleaseObject(path, dbus_interface=factory_interface)
