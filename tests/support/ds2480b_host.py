#!/usr/bin/env python3
"""An independent DS2480B host, written from the chip's datasheet only.

Usage: ds2480b_host.py ONDREL_CLI

Makes a fresh simulated logger, serves it with `ondrel-cli sim-serve`, opens
the pseudo-terminal like a serial port and talks to the adapter: master
reset and calibration, configuration, a change of bit rate, the reset
answer, the ROM by the search accelerator, and the register page read with
CRC-16. Exits 0 when every answer is as the datasheet says.
"""
import os
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time
import tty

RATES = {9600: termios.B9600, 4800: termios.B4800, 115200: termios.B115200}


def crc8(data):
    crc = 0
    for byte in data:
        for _ in range(8):
            mix = (crc ^ byte) & 1
            crc >>= 1
            if mix:
                crc ^= 0x8C
            byte >>= 1
    return crc


def crc16(data):
    crc = 0
    for byte in data:
        for _ in range(8):
            mix = (crc ^ byte) & 1
            crc >>= 1
            if mix:
                crc ^= 0xA001
            byte >>= 1
    return crc


class Port:
    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        self.rate(9600)

    def rate(self, baud):
        # A pseudo-terminal has no transmitter to drain: give the adapter a
        # moment to take what was written at the old rate first.
        time.sleep(0.1)
        attrs = termios.tcgetattr(self.fd)
        attrs[4] = attrs[5] = RATES[baud]
        termios.tcsetattr(self.fd, termios.TCSADRAIN, attrs)

    def send(self, data):
        os.write(self.fd, bytes(data))

    def read(self, n, timeout=5.0):
        got = b""
        while len(got) < n:
            ready, _, _ = select.select([self.fd], [], [], timeout)
            if not ready:
                break
            got += os.read(self.fd, n - len(got))
        return got

    def talk(self, data, n):
        self.send(data)
        return self.read(n)

    def flush(self):
        # Whatever is on its way arrives within a moment; then drop it.
        while select.select([self.fd], [], [], 0.2)[0]:
            os.read(self.fd, 256)
        termios.tcflush(self.fd, termios.TCIFLUSH)


def data_mode_bytes(data):
    """In data mode an E3h byte is sent twice."""
    out = []
    for b in data:
        out += [b, b] if b == 0xE3 else [b]
    return out


failures = []


def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def run(cli, folder):
    state = os.path.join(folder, "logger.json")
    subprocess.run([cli, "sim-new", state, "--id", "ABCDE1234"], check=True)
    server = subprocess.Popen([cli, "sim-serve", "--port", "sim:" + state, "--seconds", "60"],
                              stdout=subprocess.PIPE, text=True)
    try:
        path = server.stdout.readline().strip()
        check("sim-serve names its pseudo-terminal", path.startswith("/dev/"))
        port = Port(path)

        # Master reset: a break does not cross a pseudo-terminal, so the
        # datasheet's other way, a NUL at 4800 bit/s; then the calibration
        # reset at 9600 bit/s, whose answer is not looked at.
        port.rate(4800)
        port.send([0x00])
        port.rate(9600)
        port.send([0xC1])
        port.flush()

        # Configuration: a write echoes with bit 0 cleared, a read gives the
        # value code in bits 3-1.
        check("PDSRC 1.37 V/us written", port.talk([0x17], 1) == b"\x16")
        check("W1LD 10 us written", port.talk([0x45], 1) == b"\x44")
        check("DSO/W0RT 8 us written", port.talk([0x5B], 1) == b"\x5a")
        check("RBR reads 9600", port.talk([0x0F], 1) == b"\x00")

        # 115200 bit/s: the chip answers at the new rate; read it back there.
        port.send([0x77])
        port.rate(115200)
        port.flush()
        check("RBR reads 115200 at the new rate", port.talk([0x0F], 1) == b"\x06")

        answer = port.talk([0xC1], 1)
        check("reset answers presence with chip revision 3",
              len(answer) == 1 and answer[0] & 0xE0 == 0xC0 and (answer[0] >> 2) & 7 == 3 and answer[0] & 3 == 1)

        # Search ROM by the accelerator: command in data mode, accelerator
        # on, 16 bytes (all directions 0), accelerator off.
        echo = port.talk([0xE1, 0xF0, 0xE3, 0xB1, 0xE1] + [0x00] * 16 + [0xE3, 0xA1], 17)
        check("search: F0h echoed and 16 answer bytes", len(echo) == 17 and echo[0] == 0xF0)
        rom = [0] * 8
        flags = 0
        for bit in range(64):
            pair = (echo[1 + bit // 4] >> (2 * (bit % 4))) & 3
            flags |= pair & 1
            rom[bit // 8] |= ((pair >> 1) & 1) << (bit % 8)
        check("search: no discrepancy with one logger", flags == 0)
        check("search: ROM of family 21h with a good CRC-8", rom[0] == 0x21 and crc8(rom) == 0)

        # Read ROM agrees.
        answer = port.talk([0xC1, 0xE1, 0x33] + [0xFF] * 8 + [0xE3], 10)
        check("Read ROM gives the ROM the search found", list(answer[2:10]) == rom)

        # Match ROM, Read Memory with CRC of the register page (0200h).
        answer = port.talk([0xC1], 1)
        frame = [0x55] + rom + [0xA5, 0x00, 0x02] + [0xFF] * 34
        got = port.talk([0xE1] + data_mode_bytes(frame) + [0xE3], len(frame))
        check("read page: every byte answered", len(got) == len(frame))
        if len(got) == len(frame):
            page = list(got[12:44])
            crc = got[44] | (got[45] << 8)
            check("read page: inverted CRC-16 over command, address and data",
                  crc ^ 0xFFFF == crc16([0xA5, 0x00, 0x02] + page))
            bcd = all((b & 0x0F) <= 9 for b in page[0:3])
            check("read page: clock in BCD", bcd and page[0] <= 0x59 and page[1] <= 0x59)
        os.close(port.fd)
    finally:
        server.send_signal(signal.SIGTERM)
        code = server.wait(timeout=20)
    check("sim-serve ends cleanly on SIGTERM", code == 0)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 64
    with tempfile.TemporaryDirectory() as folder:
        run(sys.argv[1], folder)
    print("ds2480b host: %d failed check(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
