"""Packet pacing of the real client joined to a dedicated server over UDP
(not the loopback of a local game, which gets a packet every frame): with a
fixed frame time of 10 ms the frames between two packets and the user
commands each packet carries follow cl_maxpackets and cl_packetdup exactly
(cl_showSend prints "(commands)length " for a packet and ". " for a frame
without one)."""
import re
import time
import unittest

from client_run import Client
from harness import EXE, require
from server_run import Server

SEND = re.compile(r"\((\d+)\)\d+ |\. ")


def sends(text):
    """The frames of a cl_showSend stretch: command counts of packets, 0 for
    a frame without one."""
    return [int(m.group(1)) if m.group(1) else 0 for m in SEND.finditer(text)]


def wait_for_packets(cl, start, count, timeout=60):
    """Waits until the log from start shows count packets: a busy machine
    draws fewer frames a second, and the check needs a number of packets,
    not of seconds."""
    end = time.monotonic() + timeout
    while time.monotonic() < end and sum(1 for n in sends(cl.log()[start:]) if n) < count:
        time.sleep(0.1)


@require(EXE)
class PacketPacing(unittest.TestCase):
    # cl_maxpackets, cl_packetdup -> frames from one packet to the next.
    CASES = [(15, 1, 7), (20, 0, 5), (30, 1, 4), (30, 0, 4), (125, 1, 1), (200, 2, 1)]

    def test_frames_between_packets_and_repeated_commands(self):
        # Cheats on the server (devmap) let the client fix its frame time.
        with Server("pace-server", "devmap jx_rooms", module="sample", map=None) as srv, \
                Client("pace", "set cl_lanForcePackets 0", "set cl_maxpackets 10",
                       "connect 127.0.0.1:%d" % srv.port) as cl:
            self.assertTrue(cl.wait_log("cgame: loaded maps/jx_rooms.bsp", timeout=120), cl.log()[-4000:])
            # Below 15 is taken as 15.
            cl.command("cl_maxpackets", '"cl_maxpackets" is:"15')
            cl.type("fixedtime 10")
            for maxpackets, dup, gap in self.CASES:
                cl.type("set cl_maxpackets %d" % maxpackets)
                cl.type("set cl_packetdup %d" % dup)
                start = len(cl.log())
                cl.type("set cl_showSend 1")
                # Three to skip and five steady ones.
                wait_for_packets(cl, start, 8)
                cl.type("set cl_showSend 0")
                time.sleep(0.3)
                frames = sends(cl.log()[start:])
                packets = [i for i, n in enumerate(frames) if n]
                # The first gaps may still count from packets sent under the
                # settings before.
                steady = packets[3:]
                self.assertGreater(len(steady), 3, (maxpackets, frames))
                gaps = [b - a for a, b in zip(steady, steady[1:])]
                self.assertEqual(set(gaps), {gap}, (maxpackets, dup, frames))
                counts = [frames[i] for i in steady]
                self.assertEqual(set(counts), {gap * (dup + 1)}, (maxpackets, dup, frames))
            self.assertIn('"cl_maxpackets" is:"125', cl.command("cl_maxpackets", '"cl_maxpackets" is:'))
            cl.quit().check_clean_exit()


if __name__ == "__main__":
    unittest.main()
