"""End-to-end checks of the sockets in the real engine under Wine, against
Python peers on 127.0.0.1: the UDP socket and net_port's retries, datagrams
received through the event loop, net_restart, a SOCKS 5 proxy with its UDP
relay (run here), IPX failing cleanly, and hostile datagrams."""
import os
import random
import socket
import struct
import threading
import time
import unittest

from console_driver import CONSOLETOOL, ENGINE, EngineRun, cvar_line
from harness import require

# The engine's receive buffer: a datagram this long is refused as oversize.
RECEIVE_BUFFER = 16384


def bind_udp_ports(first, count):
    """UDP sockets bound to 127.0.0.1 at ports first .. first+count-1.  When
    one is taken, those bound so far are closed and the OSError goes on."""
    socks = []
    try:
        for i in range(count):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            socks.append(s)
            s.bind(("127.0.0.1", first + i))
    except OSError:
        for s in socks:
            s.close()
        raise
    return socks


def free_port_run(count, rnd):
    """A first port p such that p .. p+count-1 are all free on 127.0.0.1."""
    for _ in range(200):
        p = rnd.randint(30000, 60000 - count)
        try:
            for s in bind_udp_ports(p, count):
                s.close()
            return p
        except OSError:
            pass
    raise AssertionError("no free port run")


def udp_port_is_free(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        s.bind(("127.0.0.1", port))
        return True
    except OSError:
        return False
    finally:
        s.close()


def wait_until(predicate, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return False


def wait_output(run, text, timeout=90):
    """Polls the console window until it holds text.  Patient: under load a
    single call of the console tool can stall for a long while."""
    end = time.monotonic() + timeout
    out = ""
    while time.monotonic() < end:
        out = run.output()
        if text in out:
            return out
        if run.proc.poll() is not None:
            break
        time.sleep(0.2)
    raise AssertionError("%r not in console output (engine exit code %r):\n%s" % (text, run.proc.poll(), out))


def type_line(run, line):
    """Types a console line, retrying a stalled console tool (every line
    typed here may run twice without harm)."""
    for _ in range(3):
        if run.tool("type", line)[0] == 0:
            return
    raise AssertionError("could not type %r" % line)


def wait_bound(port, timeout=60):
    """Waits until something (the engine) holds the UDP port."""
    if not wait_until(lambda: not udp_port_is_free(port), timeout):
        raise AssertionError("nothing bound port %d" % port)


def engine_args(port, *extra):
    return ["+set", "dedicated", "1", "+set", "net_ip", "127.0.0.1", "+set", "net_port", str(port)] + list(extra)


class SocksProxy:
    """A SOCKS 5 proxy for one UDP association: records what the engine
    sends, answers as the protocol says, and owns the UDP relay socket."""

    def __init__(self, user=b"", password=b""):
        self.user = user
        self.password = password
        self.requests = []
        self.error = None
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.relay = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.relay.bind(("127.0.0.1", 0))
        self.relay_port = self.relay.getsockname()[1]
        self.associated = threading.Event()
        self.control = None
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        try:
            self.listener.settimeout(60)
            conn, _ = self.listener.accept()
            self.control = conn
            conn.settimeout(30)
            greeting = conn.recv(64)
            self.requests.append(greeting)
            if self.user or self.password:
                conn.sendall(b"\x05\x02")
                auth = conn.recv(600)
                self.requests.append(auth)
                ok = auth == b"\x01" + bytes([len(self.user)]) + self.user + bytes([len(self.password)]) + self.password
                conn.sendall(b"\x01\x00" if ok else b"\x01\x01")
                if not ok:
                    return
            else:
                conn.sendall(b"\x05\x00")
            associate = conn.recv(64)
            self.requests.append(associate)
            conn.sendall(b"\x05\x00\x00\x01" + socket.inet_aton("127.0.0.1") + struct.pack(">H", self.relay_port))
            self.associated.set()
        except Exception as e:  # reported by the test
            self.error = e

    def close(self):
        for s in (self.control, self.listener, self.relay):
            if s:
                s.close()


@require(ENGINE, CONSOLETOOL)
class Sockets(unittest.TestCase):
    def setUp(self):
        self.rnd = random.Random(os.getpid())

    def test_port_retries_and_received_datagrams(self):
        port = free_port_run(10, self.rnd)
        taken = bind_udp_ports(port, 3)
        try:
            with EngineRun(engine_args(port), tag="netport") as run:
                wait_bound(port + 3)
                out = wait_output(run, "Opening IP socket: 127.0.0.1:%d" % (port + 3))
                for i in range(3):
                    self.assertIn("Opening IP socket: 127.0.0.1:%d\r\n" % (port + i), out)
                self.assertIn("Winsock Initialized", out)
                self.assertEqual(out.count("UDP_OpenSocket: bind:"), 3)
                # IPX cannot open under this system: no socket, and no warning.
                self.assertNotIn("IPX_Socket", out)
                type_line(run, "net_port")
                wait_output(run, cvar_line("net_port", str(port + 3)))
                self.assertFalse(udp_port_is_free(port + 3))

                # A datagram reaches the engine's event loop: one that fills
                # the receive buffer is refused with the sender's address.
                peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                peer.bind(("127.0.0.1", 0))
                peer.sendto(b"\x00" * RECEIVE_BUFFER, ("127.0.0.1", port + 3))
                wait_output(run, "Oversize packet from 127.0.0.1:%d" % peer.getsockname()[1])

                # Hostile datagrams of every size, connectionless or not, are
                # taken apart without harm.
                for i in range(300):
                    n = self.rnd.choice([0, 1, 3, 4, 5, 10, 100, 1400, self.rnd.randint(0, 3000)])
                    head = b"\xff\xff\xff\xff" if i % 3 == 0 else b""
                    peer.sendto(head + bytes(self.rnd.getrandbits(8) for _ in range(n)), ("127.0.0.1", port + 3))
                peer.close()
                type_line(run, "echo still alive")
                wait_output(run, "]echo still alive\r\nstill alive")
                self.assertIsNone(run.proc.poll())
        finally:
            for s in taken:
                s.close()

    def test_net_restart(self):
        port = free_port_run(10, self.rnd)
        with EngineRun(engine_args(port), tag="netrestart") as run:
            wait_bound(port)
            wait_output(run, "Opening IP socket: 127.0.0.1:%d" % port)
            self.assertFalse(udp_port_is_free(port))
            type_line(run, "set net_noudp 1")
            type_line(run, "set net_noipx 1")
            type_line(run, "net_restart")
            self.assertTrue(wait_until(lambda: udp_port_is_free(port)), "net_restart kept the socket")

            # Back on: the socket opens again on the port.
            type_line(run, "set net_noudp 0")
            type_line(run, "net_restart")
            self.assertTrue(wait_until(lambda: not udp_port_is_free(port)), "net_restart did not reopen")
            out = run.output()
            self.assertEqual(out.count("Opening IP socket: 127.0.0.1:%d\r\n" % port), 2)
            self.assertIsNone(run.proc.poll())

    def test_all_ports_taken(self):
        port = free_port_run(10, self.rnd)
        taken = bind_udp_ports(port, 10)
        try:
            with EngineRun(engine_args(port), tag="netfull") as run:
                time.sleep(3)
                out = wait_output(run, "WARNING: Couldn't allocate IP port")
                type_line(run, "echo going on")
                out = wait_output(run, "]echo going on\r\ngoing on")
                self.assertEqual(out.count("WARNING: Couldn't allocate IP port"), 1)
                self.assertIsNone(run.proc.poll())
        finally:
            for s in taken:
                s.close()


@require(ENGINE, CONSOLETOOL)
class Socks(unittest.TestCase):
    def run_through_proxy(self, user, password):
        rnd = random.Random(os.getpid() + 7)
        port = free_port_run(10, rnd)
        proxy = SocksProxy(user, password)
        try:
            args = engine_args(port, "+set", "net_socksEnabled", "1", "+set", "net_socksServer", "127.0.0.1",
                               "+set", "net_socksPort", str(proxy.port))
            if user:
                args += ["+set", "net_socksUsername", user.decode(), "+set", "net_socksPassword", password.decode()]
            with EngineRun(args, tag="socks") as run:
                self.assertTrue(proxy.associated.wait(60), "no UDP association (%r)" % proxy.error)
                out = wait_output(run, "Opening connection to SOCKS server.")
                if user:
                    self.assertEqual(proxy.requests[0], b"\x05\x02\x00\x02")
                else:
                    self.assertEqual(proxy.requests[0], b"\x05\x01\x00")
                self.assertEqual(proxy.requests[-1], b"\x05\x03\x00\x01\x00\x00\x00\x00" + struct.pack(">H", port))
                self.assertNotIn("NET_OpenSocks", run.output())

                # A relayed datagram is taken as coming from the peer its
                # header names; one too short for the header is dropped.
                header = b"\x00\x00\x00\x01" + bytes([10, 1, 2, 3]) + struct.pack(">H", 5555)
                proxy.relay.sendto(header[:9], ("127.0.0.1", port))
                proxy.relay.sendto(header + b"\x00" * (RECEIVE_BUFFER - len(header)), ("127.0.0.1", port))
                out = wait_output(run, "Oversize packet from 10.1.2.3:5555")
                self.assertIsNone(run.proc.poll())
                if user:
                    self.assertEqual(proxy.requests[1], b"\x01" + bytes([len(user)]) + user +
                                     bytes([len(password)]) + password)
                    self.assertNotIn(password.decode(), out)
        finally:
            proxy.close()

    def test_relay_without_authentication(self):
        self.run_through_proxy(b"", b"")

    def test_relay_with_user_name_and_password(self):
        self.run_through_proxy(b"player", b"pa55word")

    def test_proxy_refusing_leaves_udp_direct(self):
        rnd = random.Random(os.getpid() + 11)
        port = free_port_run(10, rnd)
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)

        def refuse():
            conn, _ = listener.accept()
            conn.recv(64)
            conn.sendall(b"\x05\xff")
            time.sleep(5)
            conn.close()

        t = threading.Thread(target=refuse, daemon=True)
        t.start()
        try:
            args = engine_args(port, "+set", "net_socksEnabled", "1", "+set", "net_socksServer", "127.0.0.1",
                               "+set", "net_socksPort", str(listener.getsockname()[1]))
            with EngineRun(args, tag="socksno") as run:
                wait_bound(port)
                wait_output(run, "NET_OpenSocks: request denied")
                peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                peer.bind(("127.0.0.1", 0))
                peer.sendto(b"\x00" * RECEIVE_BUFFER, ("127.0.0.1", port))
                wait_output(run, "Oversize packet from 127.0.0.1:%d" % peer.getsockname()[1])
                peer.close()
        finally:
            listener.close()


if __name__ == "__main__":
    unittest.main()
